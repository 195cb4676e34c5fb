#include "qekit/datapath/DataPath.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace qekit {

namespace {

// Folder of the running executable (Linux: /proc/self/exe); empty if unknown.
std::string executable_folder() {
    char buffer[4096];
    // readlink() writes no terminating NUL, so the path is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Folder of the shared object this code is linked into (the Python module
// <site-packages>/qekit/_qekit....so, beside which `pip install` puts the
// shipped data); empty when it is linked into the program itself, whose
// link map has an empty name.
std::string shared_object_folder() {
    static const char marker = 0;
    Dl_info info;
    void* map = nullptr;
    if (dladdr1(&marker, &info, &map, RTLD_DL_LINKMAP) == 0 || map == nullptr) return {};
    const std::string path = static_cast<const link_map*>(map)->l_name;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool readable_file(const std::string& path) {
    struct stat st;
    // The regular-file test matters because access() alone would also accept a readable folder.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

constexpr const char* override_variable = "QEKIT_DATA_DIR";

// Whether QEKIT_DATA_DIR is set, empty or not.
bool override_set() { return std::getenv(override_variable) != nullptr; }

// The folder of QEKIT_DATA_DIR; empty when the variable is unset or empty.
std::string override_folder() {
    const char* dir = std::getenv(override_variable);
    return dir != nullptr ? std::string(dir) : std::string();
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> data_roots() {
    // An override replaces the other roots: falling back to them would use
    // the very data the user meant to replace.  Set but empty, it names no
    // folder, and there is no root at all.
    if (override_set()) {
        if (std::string dir = override_folder(); !dir.empty()) return {dir};
        return {};
    }
    std::vector<std::string> roots;
    if (const std::string module = shared_object_folder(); !module.empty()) roots.push_back(module);
    if (const std::string exe = executable_folder(); !exe.empty()) roots.push_back(exe + "/../share/qekit");
    roots.emplace_back(QEKIT_INSTALL_DATA_DIR);
    roots.emplace_back(QEKIT_SOURCE_DIR);
    return roots;
}

std::string find_data(const std::string& relative) {
    // An absolute path comes back unchecked, so a non-empty result does not prove that the file
    // exists.
    if (!relative.empty() && relative.front() == '/') return relative;
    for (const std::string& root : data_roots()) {
        const std::string candidate = root + "/" + relative;
        if (readable_file(candidate)) return candidate;
    }
    return {};
}

std::string not_found_message(const std::string& relative) {
    if (override_set() && override_folder().empty())
        return "QEKIT_DATA_DIR is set but empty (set it to the folder that replaces the shipped data, or unset it)";
    if (const std::string dir = override_folder(); !dir.empty()) {
        if (!is_folder(dir)) return "QEKIT_DATA_DIR names " + dir + ", which is not a folder";
        return "'" + relative + "' is not in QEKIT_DATA_DIR " + dir +
               " (it replaces the shipped data: copy the file there, or unset QEKIT_DATA_DIR)";
    }
    std::string message = "'" + relative + "' is in none of ";
    const std::vector<std::string> roots = data_roots();
    for (std::size_t i = 0; i < roots.size(); ++i) message += (i ? ", " : "") + roots[i];
    return message + " (set QEKIT_DATA_DIR to the folder that holds it)";
}

}  // namespace qekit
