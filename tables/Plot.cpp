#include "Plot.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace qe_tables {

namespace {

// A gnuplot single-quoted string: a quote inside is written twice.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// A gnuplot double-quoted string, for text of several lines: backslash
// escapes, a line end written as \n.
std::string double_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string title(const std::string& text, bool literal) {
    return "title " + quoted(text) + (literal ? " noenhanced" : "");
}

void inline_data(std::ostringstream& script, const Table& table, std::size_t column) {
    for (const std::vector<double>& row : table.rows)
        script << format_number(row[0]) << ' ' << format_number(row[column]) << '\n';
    script << "e\n";
}

// x, value - error, value + error: the 1-sigma band of a column.
void inline_band(std::ostringstream& script, const Table& table, std::size_t column) {
    for (const std::vector<double>& row : table.rows)
        script << format_number(row[0]) << ' ' << format_number(row[column] - row[column + 1]) << ' '
               << format_number(row[column] + row[column + 1]) << '\n';
    script << "e\n";
}

bool has_band(const Table& table, std::size_t column) {
    return column + 1 < table.columns.size() && table.columns[column + 1].error;
}

// A shaded 1-sigma band in the colour of linetype lt, drawn under its curve.
std::string band_element(int lt) {
    return "'-' using 1:2:3 with filledcurves fs transparent solid 0.25 noborder lc " + std::to_string(lt) + " notitle";
}

std::string script_for(const Table& table, const std::string& file, const std::string& format) {
    std::ostringstream s;
    s << "set encoding utf8\n";
    if (format == "png")
        s << "set terminal pngcairo size 960," << table.plot_height << " enhanced font 'Sans,11'\n";
    else
        s << "set terminal svg size 960," << table.plot_height << " enhanced font 'Sans,11' background '#ffffff'\n";
    s << "set output " << quoted(file) << '\n';
    s << "set grid\n";
    // Colours that stay apart on white (Dark2), and a dash pattern per curve
    // so that curves lying on top of each other both show.
    const char* colours[] = {"#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#e6ab02", "#a6761d", "#666666"};
    for (int i = 0; i < 8; ++i) s << "set linetype " << i + 1 << " lc rgb '" << colours[i] << "' lw 2\n";
    s << "set linetype cycle 8\n";
    if (table.log_x) s << "set logscale x\n";
    s << "set xlabel " << quoted(table.x_label) << '\n';
    // The configuration above the frame(s), as plain text.
    std::string caption;
    for (const std::string& line : table.caption) caption += (caption.empty() ? "" : "\n") + line;
    if (table.panels) {
        // One small frame per quantity: their scales differ by orders of
        // magnitude (G_M^p near 2.8, F_P near -100 at Q2 = 0).  Small tick
        // labels with few digits, so that neighbouring frames stay apart.
        std::vector<std::size_t> shown;  // value columns; an error column is drawn as its value's band
        for (std::size_t j = 1; j < table.columns.size(); ++j)
            if (!table.columns[j].error) shown.push_back(j);
        const std::size_t n = shown.size();
        const std::size_t cols = n > 4 ? 3 : 2;
        s << "set tics font ',9'\nset format y '%g'\nset format x '%g'\nset xlabel font ',9'\n";
        s << "set multiplot layout " << (n + cols - 1) / cols << ',' << cols;
        if (!caption.empty()) s << " title " << double_quoted(caption) << " font ',10' noenhanced";
        s << '\n';
        for (std::size_t j : shown) {
            const Column& column = table.columns[j];
            if (column.log_magnitude) {
                // |F_P| spans orders of magnitude from its pion pole at Q2 = 0.
                s << "set title " << quoted("|" + column.legend + "| (log scale)") << '\n';
                s << "set logscale y\nset yrange [*:*]\n";
                s << "plot '-' using 1:(abs($2)) with lines lw 2 notitle\n";
                inline_data(s, table, j);
                s << "unset logscale y\n";
                continue;
            }
            s << "set title " << quoted(column.legend) << '\n';
            // A constant quantity (G_E^n "zero") gets a range around its
            // value instead of gnuplot's warning about an empty one.
            double lo = table.rows.front()[j], hi = lo;
            for (const std::vector<double>& row : table.rows) {
                lo = std::min(lo, row[j]);
                hi = std::max(hi, row[j]);
            }
            if (hi - lo <= 1e-9 * std::max(1.0, std::abs(hi)))
                s << "set yrange [" << format_number(lo - 1.0) << ':' << format_number(hi + 1.0) << "]\n";
            else
                s << "set yrange [*:*]\n";
            if (has_band(table, j)) {
                s << "plot " << band_element(1) << ", '-' using 1:2 with lines lt 1 lw 2 notitle\n";
                inline_band(s, table, j);
            } else {
                s << "plot '-' using 1:2 with lines lw 2 notitle\n";
            }
            inline_data(s, table, j);
        }
        s << "unset multiplot\n";
        return s.str();
    }
    s << "set ylabel " << quoted(table.y_label) << '\n';
    s << "set key " << table.key << '\n';
    if (!caption.empty()) s << "set title " << double_quoted(caption) << " font ',10' noenhanced\n";
    s << "plot ";
    bool first = true;
    // With bands every curve names its linetype, so that its band has its colour.
    bool bands = false;
    for (const Column& c : table.columns) bands = bands || c.error;
    int curve = 0;
    for (std::size_t j = 1; j < table.columns.size(); ++j) {
        if (table.columns[j].error) continue;
        ++curve;
        if (has_band(table, j)) {
            s << (first ? "" : ", ") << band_element(curve);
            first = false;
        }
        s << (first ? "" : ", ") << "'-' using 1:2 with lines " << (bands ? "lt " + std::to_string(curve) + " " : "")
          << "lw 2 dt " << j << ' ' << title(table.columns[j].legend, table.columns[j].literal_legend);
        first = false;
    }
    for (const Measurement& m : table.data) {
        s << (first ? "" : ", ") << "'-' using 1:2:3 with yerrorbars pt 7 ps 0.8 " << title(m.experiment, true);
        first = false;
    }
    s << '\n';
    for (std::size_t j = 1; j < table.columns.size(); ++j) {
        if (table.columns[j].error) continue;
        if (has_band(table, j)) inline_band(s, table, j);
        inline_data(s, table, j);
    }
    for (const Measurement& m : table.data) {
        for (std::size_t i = 0; i < m.x.size(); ++i)
            s << format_number(m.x[i]) << ' ' << format_number(m.y[i]) << ' ' << format_number(m.err[i]) << '\n';
        s << "e\n";
    }
    return s.str();
}

}  // namespace

std::string find_program(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string plot_format(const std::string& file) {
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = file.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "png" || ext == "svg" ? ext : std::string();
}

namespace {

// Removes a file when it goes out of scope, unless released.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::string path_;
};

// A new empty file from a mkstemp template; empty on failure.
std::string make_temporary(std::string pattern) {
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return {};
    close(fd);
    return pattern;
}

// The last line of a file that is not blank, for a message.
std::string last_line(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) return {};
    std::string last, line;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c == '\n') {
            if (line.find_first_not_of(" \t^") != std::string::npos) last = line;
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (line.find_first_not_of(" \t^") != std::string::npos) last = line;
    std::fclose(in);
    return last;
}

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::string draw_plot(const Table& table, const std::string& file, const std::string& gnuplot) {
    if (table.rows.empty()) return "cannot draw " + file + ": the table is empty";
    return draw_script(
        [&table](const std::string& output, const std::string& format) { return script_for(table, output, format); },
        file, gnuplot);
}

std::string draw_script(const std::function<std::string(const std::string&, const std::string&)>& script_for_file,
                        const std::string& file, const std::string& gnuplot) {
    const std::string format = plot_format(file);
    if (format.empty()) return "cannot draw " + file + ": the plot file must end in .png or .svg";
    const std::string program = find_program(gnuplot);
    if (program.empty()) return "cannot draw " + file + ": " + gnuplot + " not found (Debian package gnuplot-nox)";

    // gnuplot draws into a new file beside the target, renamed over it only
    // once complete: a failed plot leaves no partial file and keeps an older
    // one.  Its standard output goes nowhere (when it cannot open its output
    // file it writes the image there instead), its messages to a log.
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "cannot draw " + file + ": the folder " + folder + " does not exist";
    if (access(folder.c_str(), W_OK) != 0) return "cannot draw " + file + ": the folder " + folder + " is not writable";
    if (base.empty()) return "cannot draw " + file + ": no file name";
    TemporaryFile image(make_temporary((folder == "/" ? std::string() : folder) + "/." + base + ".XXXXXX"));
    if (image.path().empty()) return "cannot draw " + file + ": cannot create a file in " + folder;
    const char* tmpdir = std::getenv("TMPDIR");
    TemporaryFile log(make_temporary(std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/qe_tables_gnuplot.XXXXXX"));
    if (log.path().empty()) return "cannot draw " + file + ": cannot create a temporary file";

    const std::string script = script_for_file(image.path(), format);
    const std::string command = shell_quoted(program) + " - >/dev/null 2>" + shell_quoted(log.path());
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) return "cannot draw " + file + ": cannot start " + program;
    const bool written = std::fwrite(script.data(), 1, script.size(), pipe) == script.size();
    const int status = pclose(pipe);
    if (!written || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string detail = last_line(log.path());
        return "cannot draw " + file + ": gnuplot failed" +
               (status != -1 && WIFEXITED(status) ? " with exit status " + std::to_string(WEXITSTATUS(status)) : "") +
               (detail.empty() ? "" : " (" + detail + ")");
    }
    if (stat(image.path().c_str(), &st) != 0 || st.st_size == 0)
        return "cannot draw " + file + ": gnuplot wrote no file";
    // mkstemp made the file private; a plot is as readable as any new file.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(image.path().c_str(), 0666 & ~mask);
    if (std::rename(image.path().c_str(), file.c_str()) != 0)
        return "cannot draw " + file + ": cannot rename the new file";
    image.release();
    return {};
}

}  // namespace qe_tables
