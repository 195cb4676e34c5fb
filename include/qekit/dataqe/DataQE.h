// DataQE: store of the measurements of one form-factor quantity, grouped by
// experiment, as read from a ratio data file, plus the list of experiments
// chosen for plotting.
//
// Ratio data file: a sequence of items, each opening with a keyword that runs
// up to a '!'.  A data block is
//
//     DATA!<label>!<experiment name, the rest of the line>
//      <point count>
//     <x> <value> <error>     (count times; spacing and line breaks free)
//
// Any other keyword (for instance a comment ending in '!') opens an item of
// which only the keyword, its '!' and the next character are read.  See
// DataQE.cpp for the exact way the reader consumes the file: files already
// written depend on it.
//
// Plot list file: one experiment name a line; a last line without its newline
// is not an entry.
//
// All storage is fixed arrays inside the object; a file is open only while a
// reader runs.  Messages go to standard output.
#ifndef QEKIT_DATAQE_H
#define QEKIT_DATAQE_H

#include <istream>
#include <string>

class DataQE {
public:
    static constexpr int CHAR_SIZ_MAX = 100;  // width of every text field: 99 characters + NUL
    static constexpr int MAX_NUM_EXPER = 50;  // experiments stored; also plot-list entries
    static constexpr int MAX_DATA_SIZE = 50;  // points stored per experiment

    // Outcome of a stream reader: ok, or the one-line message of the error
    // (without its line end) that stopped it.
    struct ReadStatus {
        bool ok = true;
        std::string message;
    };

    // Texts longer than 99 characters are cut to their first 99.
    DataQE(const char* formFactor, const char* dataFile, const char* plotFile);

    // Read the file named dataFile / plotFile.  On an error (file that cannot
    // be opened, failed read, too many plot entries) the message is written to
    // standard output and the process ends with exit status 1.
    void ReadFile();
    void ReadExperPlotFile();

    // The same readers on an open stream; they never end the process.
    // sourceName is only used in messages.  Blocks and entries read before an
    // error stay stored.
    ReadStatus ReadStream(std::istream& in, const char* sourceName);
    ReadStatus ReadExperPlotStream(std::istream& in, const char* sourceName);

    void WriteFile() const;
    void WriteExperPlotFile() const;

    // Index of the first stored experiment named exactly name, or -1.
    int iExperNum(const char* name) const;

    // Accessors; indices are not checked (0 <= i < MAX_NUM_EXPER).
    int return_numExp() const { return numExp; }
    int return_numExpPlot() const { return numExpPlot; }
    const char* return_formFactor() const { return formFactor; }
    const double* return_xdat(int i) const { return xdat[i]; }
    const double* return_ydat(int i) const { return ydat[i]; }
    const double* return_yerr(int i) const { return yerr[i]; }
    const char* return_experPlot(int i) const { return experPlot[i]; }
    const char* return_exper(int i) const { return exper[i]; }
    int return_numData(int i) const { return numData[i]; }

private:
    // Reads the rest of a block after its "DATA!" keyword; on a failed read
    // returns false with what was expected in `expected`.
    bool ReadBlock(std::istream& in, const char* sourceName, bool& overflowReported, std::string& expected);

    // Entries beyond the counts carry no meaning; they start as zeros so that
    // an accessor never hands out an indeterminate value.
    char dataFile[CHAR_SIZ_MAX] = {};
    char plotFile[CHAR_SIZ_MAX] = {};
    int numExp = 0;
    int numExpPlot = 0;
    char formFactor[CHAR_SIZ_MAX] = {};
    char experPlot[MAX_NUM_EXPER][CHAR_SIZ_MAX] = {};
    char exper[MAX_NUM_EXPER][CHAR_SIZ_MAX] = {};
    int numData[MAX_NUM_EXPER] = {};
    double xdat[MAX_NUM_EXPER][MAX_DATA_SIZE] = {};
    double ydat[MAX_NUM_EXPER][MAX_DATA_SIZE] = {};
    double yerr[MAX_NUM_EXPER][MAX_DATA_SIZE] = {};
};

#endif
