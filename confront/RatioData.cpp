#include "qekit/confront/RatioData.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>

#include "qekit/dataqe/DataQE.h"

namespace confront {

using compute::Measurement;

namespace {

// DataQE's messages start with a blank.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Where the blocks of one quantity stand in the text of a ratio data file:
// for each block (in file order) the line of its point count and of every
// number after it.  It walks the text the way DataQE consumes it (a keyword
// up to '!', one character dropped after each item, the first character of
// the line after a block's header dropped) and splits the numbers at blanks;
// it only serves to name lines in messages.
struct BlockLines {
    long count_line = 0;
    std::vector<long> number_lines;  // 3 per point: x, value, error
};

std::vector<BlockLines> locate_blocks(const std::string& text, const std::string& label) {
    std::vector<BlockLines> blocks;
    std::size_t pos = 0;
    long line = 1;
    // Moves pos to `to`, counting the line ends passed.
    const auto advance_to = [&](std::size_t to) {
        to = std::min(to, text.size());
        line += static_cast<long>(std::count(text.begin() + static_cast<std::ptrdiff_t>(pos),
                                             text.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
        pos = to;
    };
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // The next blank-separated word; pos moves behind it.
    const auto next_word = [&](long& at) {
        std::size_t p = pos;
        while (p < text.size() && blank(text[p])) ++p;
        advance_to(p);
        at = line;
        while (p < text.size() && !blank(text[p])) ++p;
        const std::string word = text.substr(pos, p - pos);
        advance_to(p);
        return word;
    };
    for (;;) {
        const std::size_t bang = text.find('!', pos);
        if (bang == std::string::npos) break;
        const bool data = text.compare(pos, bang - pos, "DATA") == 0;
        advance_to(bang + 1);
        if (data) {
            const std::size_t label_end = text.find('!', pos);
            const std::size_t header_end = label_end == std::string::npos ? label_end : text.find('\n', label_end);
            if (header_end == std::string::npos) break;
            const bool ours = text.compare(pos, label_end - pos, label) == 0;
            advance_to(header_end + 2);  // the line end, and the first character of the next line
            BlockLines block;
            // Every number takes a character at least: no count beyond the text's size matters; a
            // negative count (strtol's LONG_MIN at the most) reads no point.
            const long count = std::clamp(std::strtol(next_word(block.count_line).c_str(), nullptr, 10), 0L,
                                          static_cast<long>(text.size()));
            for (long j = 0; j < 3 * count && pos < text.size(); ++j) {
                long at = 0;
                next_word(at);
                block.number_lines.push_back(at);
            }
            if (ours) blocks.push_back(std::move(block));
        }
        advance_to(pos + 1);  // the character after every item
    }
    return blocks;
}

// A file saved with CRLF line ends (Windows) reads as with LF ones: DataQE
// would take each '\r' into the next keyword and a plot entry.  A '\r'
// elsewhere stays.
std::string without_carriage_returns(std::string text) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n'))) text[out++] = text[i];
    text.resize(out);
    return text;
}

// The whole text of a stream; false on a read error (a stream buffer may
// throw one, as a folder opened as a file does).
bool read_all(std::istream& in, std::string& text) {
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return false;
    }
    return !in.bad();
}

}  // namespace

RatioData read_ratio_data(const std::string& data_file, const std::string& plot_list) {
    RatioData result;
    std::error_code ec;
    for (const auto& [path, what] : {std::pair{&data_file, "the ratio data file "}, {&plot_list, "the plot list "}})
        if (std::filesystem::is_directory(*path, ec)) {
            result.error = std::string("cannot read ") + what + *path + ": it is a directory";
            return result;
        }
    std::ifstream data_in(data_file, std::ios::binary);
    if (!data_in) {
        result.error = "cannot open the ratio data file " + data_file;
        return result;
    }
    std::ifstream plot_in(plot_list, std::ios::binary);
    if (!plot_in) {
        result.error = "cannot open the plot list " + plot_list;
        return result;
    }
    return read_ratio_data(data_in, data_file, plot_in, plot_list);
}

RatioData read_ratio_data(std::istream& data_in, const std::string& data_file, std::istream& plot_in,
                          const std::string& plot_list) {
    RatioData result;
    std::string text;
    if (!read_all(data_in, text)) {
        result.error = "cannot read " + data_file + ": read error";
        return result;
    }
    // A UTF-8 byte-order mark (as some editors write) is not part of the text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    text = without_carriage_returns(std::move(text));
    std::istringstream data_text(text);
    // The store is some 70 kB of fixed arrays: on the heap, not the stack.
    auto store = std::make_unique<DataQE>(proton_ratio_label, data_file.c_str(), plot_list.c_str());
    const DataQE::ReadStatus data_status = store->ReadStream(data_text, data_file.c_str());
    if (!data_status.ok) {
        result.error = trimmed(data_status.message);
        return result;
    }
    std::string plot_text;
    if (!read_all(plot_in, plot_text)) {
        result.error = "cannot read " + plot_list + ": read error";
        return result;
    }
    std::istringstream plot_lines(without_carriage_returns(std::move(plot_text)));
    const DataQE::ReadStatus plot_status = store->ReadExperPlotStream(plot_lines, plot_list.c_str());
    if (!plot_status.ok) {
        result.error = trimmed(plot_status.message);
        return result;
    }
    result.blocks = store->return_numExp();
    result.entries = std::min(store->return_numExpPlot(), DataQE::MAX_NUM_EXPER);

    // DataQE stores what it reads unchecked: a negative count as it stands,
    // any error.  Each stored block is checked here, with the line it came from.
    const std::vector<BlockLines> lines = locate_blocks(text, proton_ratio_label);
    const int stored = std::min(result.blocks, DataQE::MAX_NUM_EXPER);
    const auto where = [&](int k, long line) {
        return data_file + ":" + (line > 0 ? std::to_string(line) + ":" : std::string()) + " experiment '" +
               store->return_exper(k) + "'";
    };
    for (int k = 0; k < stored; ++k) {
        const BlockLines* at =
            static_cast<std::size_t>(k) < lines.size() ? &lines[static_cast<std::size_t>(k)] : nullptr;
        const int n = store->return_numData(k);
        if (n < 0) {
            result.error = where(k, at ? at->count_line : 0) + " has a negative point count, " + std::to_string(n);
            return result;
        }
        const double* e = store->return_yerr(k);
        for (int j = 0; j < std::min(n, DataQE::MAX_DATA_SIZE); ++j) {
            if (e[j] > 0.0) continue;
            const std::size_t index = 3 * static_cast<std::size_t>(j) + 2;
            const long line = at && index < at->number_lines.size() ? at->number_lines[index] : 0;
            std::ostringstream msg;
            msg.precision(10);
            msg << where(k, line) << ", point " << j + 1 << ": the error " << e[j]
                << " is not positive (a measurement needs an uncertainty above 0)";
            result.error = msg.str();
            return result;
        }
    }

    const auto block = [&store](int k, const std::string& name) {
        Measurement m;
        m.experiment = name;
        const int n = std::min(store->return_numData(k), DataQE::MAX_DATA_SIZE);
        const double* x = store->return_xdat(k);
        const double* y = store->return_ydat(k);
        const double* e = store->return_yerr(k);
        m.x.assign(x, x + n);
        m.y.assign(y, y + n);
        m.err.assign(e, e + n);
        return m;
    };
    for (int i = 0; i < result.entries; ++i) {
        const std::string name = store->return_experPlot(i);
        const int k = store->iExperNum(name.c_str());
        if (k < 0) {
            result.not_found.push_back(name);
            continue;
        }
        result.experiments.push_back(block(k, name));
    }
    for (int k = 0; k < stored; ++k) {
        result.all.push_back(block(k, store->return_exper(k)));
        result.all_lines.push_back(
            static_cast<std::size_t>(k) < lines.size() ? lines[static_cast<std::size_t>(k)].count_line : 0);
    }
    return result;
}

}  // namespace confront
