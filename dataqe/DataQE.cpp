#include "qekit/dataqe/DataQE.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <streambuf>

namespace {

// Copies text into a fixed text field, cut to its first CHAR_SIZ_MAX - 1
// characters; returns true when it had to cut.
bool CopyField(char (&field)[DataQE::CHAR_SIZ_MAX], const std::string& text) {
    const std::size_t n = std::min<std::size_t>(text.size(), DataQE::CHAR_SIZ_MAX - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
    return n < text.size();
}

// Passes the characters of another stream buffer through one at a time and
// counts the line ends taken out of it, so that an error can name the line
// where the reader stopped.  A character only looked at (the one that ends a
// number) is not counted until it is taken.
class LineCounter : public std::streambuf {
public:
    explicit LineCounter(std::streambuf* source) : source_(source) {}

    // The line the reader stands on; at the end of a file whose last line is
    // ended, that last line rather than the empty one after it.
    long line(bool atEnd) const { return newlines_ + (atEnd && last_ == '\n' ? 0 : 1); }

protected:
    int_type underflow() override { return source_ ? source_->sgetc() : traits_type::eof(); }
    int_type uflow() override {
        const int_type c = source_ ? source_->sbumpc() : traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            last_ = traits_type::to_char_type(c);
            if (last_ == '\n') ++newlines_;
        }
        return c;
    }

private:
    std::streambuf* source_;
    long newlines_ = 0;
    char last_ = '\0';
};

// The file-based readers stop the run on an error: the message alone, then status 1.
void ExitOnError(const DataQE::ReadStatus& status) {
    if (status.ok) return;
    std::cout << status.message << std::endl;
    std::exit(1);
}

}  // namespace

DataQE::DataQE(const char* formFactor_, const char* dataFile_, const char* plotFile_) {
    CopyField(formFactor, formFactor_ ? formFactor_ : "");
    CopyField(dataFile, dataFile_ ? dataFile_ : "");
    CopyField(plotFile, plotFile_ ? plotFile_ : "");
}

void DataQE::ReadFile() {
    std::ifstream in(dataFile);
    ExitOnError(in.is_open() ? ReadStream(in, dataFile) : ReadStatus{false, std::string(" Cannot open ") + dataFile});
}

void DataQE::ReadExperPlotFile() {
    std::ifstream in(plotFile);
    ExitOnError(in.is_open() ? ReadExperPlotStream(in, plotFile)
                             : ReadStatus{false, std::string(" Cannot open ") + plotFile});
}

// The ratio data file is read with three kinds of read, and stored files rely
// on exactly this consumption:
//  - keyword read: every character up to the next '!' (consumed, not kept);
//    nothing is skipped first, not even blanks or line ends;
//  - line read: every character up to the next newline (consumed, not kept);
//  - number read: skips white space, then an integer or a real number.
// After each item one character is dropped: after a block normally the line
// end behind its last value, after any other keyword the character behind its
// '!'.  So a "DATA" keyword must start right at the beginning of the line
// after the last value, and a line whose only '!' is its last character is a
// comment item.  The first keyword of the file is skipped without a word (a
// comment may open the file); every later keyword that is not "DATA" is
// reported.  Reading ends when a keyword read reaches the end of the file.
DataQE::ReadStatus DataQE::ReadStream(std::istream& source, const char* sourceName) {
    LineCounter counter(source.rdbuf());
    std::istream in(&counter);
    const auto failure = [&](const std::string& expected) {
        return ReadStatus{false, " Cannot read " + std::string(sourceName) + ", line " +
                                     std::to_string(counter.line(in.eof())) + ": expected " + expected +
                                     (in.eof()   ? " before the end of the file"
                                      : in.bad() ? " (read error)"
                                                 : "")};
    };

    bool overflowReported = false;
    bool first = true;
    std::string word;
    for (;;) {
        std::getline(in, word, '!');
        if (in.eof()) break;  // text after the last '!' is ignored
        if (in.fail()) return failure("a keyword");
        if (!first && word != "DATA") std::cout << " input_word seems wrong, input_word = " << word << std::endl;
        first = false;
        if (word == "DATA") {
            std::string expected;
            if (!ReadBlock(in, sourceName, overflowReported, expected)) return failure(expected);
        }
        in.get();
        if (in.fail()) {  // the line end after the last value of the file may be missing
            if (in.bad()) return failure("a line end");
            break;
        }
    }
    return {};
}

bool DataQE::ReadBlock(std::istream& in, const char* sourceName, bool& overflowReported, std::string& expected) {
    std::string label, name;
    std::getline(in, label, '!');
    if (in.fail() || in.eof()) {
        expected = "the quantity label";
        return false;
    }
    std::getline(in, name);  // the rest of the line; the name may contain '!'
    if (in.fail()) {
        expected = "the experiment name";
        return false;
    }
    // The first character of the next line is dropped unseen: a count written
    // in the first column loses its first digit, so counts stand after a blank.
    in.get();
    int n = 0;
    if (!(in >> n)) {
        expected = "the point count";
        return false;
    }

    const bool matches = label == formFactor;
    const bool stored = matches && numExp < MAX_NUM_EXPER;
    const int i = numExp;
    if (matches && !stored && !overflowReported) {
        std::cout << " More than " << MAX_NUM_EXPER << " experiments of " << formFactor << " in " << sourceName
                  << ": only the first " << MAX_NUM_EXPER << " are kept" << std::endl;
        overflowReported = true;
    }
    if (stored) {
        if (CopyField(exper[i], name))
            std::cout << " Experiment name longer than " << CHAR_SIZ_MAX - 1
                      << " characters, truncated to: " << exper[i] << std::endl;
        // Every point is still read below, so the next keyword is found where
        // it should be; only the first MAX_DATA_SIZE fit the row.
        numData[i] = std::min(n, MAX_DATA_SIZE);
        if (n > MAX_DATA_SIZE)
            std::cout << " Experiment " << exper[i] << " has " << n << " points: only the first " << MAX_DATA_SIZE
                      << " are kept" << std::endl;
    }

    // Counts and values are not checked: a negative count reads no point.
    for (int j = 0; j < n; ++j) {
        double v[3];
        static const char* const what[3] = {"x", "the measured value", "the error"};
        for (int k = 0; k < 3; ++k) {
            if (!(in >> v[k])) {
                expected = std::string(what[k]) + " of point " + std::to_string(j + 1) + " of " + std::to_string(n);
                return false;
            }
        }
        if (stored && j < MAX_DATA_SIZE) {
            xdat[i][j] = v[0];
            ydat[i][j] = v[1];
            yerr[i][j] = v[2];
        }
    }
    if (stored) ++numExp;
    return true;
}

// The plot list is one entry a line, kept exactly as read.  A last line
// without its newline is not an entry.  Lines beyond MAX_NUM_EXPER are read
// and counted but not stored; the limit is tested once the whole file is read.
DataQE::ReadStatus DataQE::ReadExperPlotStream(std::istream& in, const char* sourceName) {
    std::string line;
    for (long lineNo = 1;; ++lineNo) {
        std::getline(in, line);
        if (in.eof()) break;
        if (in.fail())
            return {false,
                    " Cannot read " + std::string(sourceName) + ", line " + std::to_string(lineNo) + ": read error"};
        if (numExpPlot < MAX_NUM_EXPER && CopyField(experPlot[numExpPlot], line))
            std::cout << " Plot entry longer than " << CHAR_SIZ_MAX - 1
                      << " characters, truncated to: " << experPlot[numExpPlot] << std::endl;
        ++numExpPlot;
    }
    if (numExpPlot > MAX_NUM_EXPER) return {false, " Too Many Experiments to Plot = " + std::to_string(numExpPlot)};
    return {};
}

void DataQE::WriteFile() const {
    std::cout << " Number of Experiments=" << numExp << std::endl;
    for (int i = 0; i < numExp; ++i) {
        std::cout << " Exp # =" << i << " exp = " << exper[i] << std::endl;
        for (int j = 0; j < numData[i]; ++j)
            std::cout << " x y yer = " << xdat[i][j] << " " << ydat[i][j] << " " << yerr[i][j] << std::endl;
    }
}

void DataQE::WriteExperPlotFile() const {
    for (int i = 0; i < numExpPlot && i < MAX_NUM_EXPER; ++i) std::cout << experPlot[i] << std::endl;
}

int DataQE::iExperNum(const char* name) const {
    for (int i = 0; i < numExp; ++i)
        if (std::strcmp(exper[i], name) == 0) return i;
    return -1;
}
