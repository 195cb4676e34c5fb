// Helpers shared by the DataQE tests: capture of standard output and readers
// run on in-memory text.
#ifndef QEKIT_TESTS_DATAQE_SUPPORT_H
#define QEKIT_TESTS_DATAQE_SUPPORT_H

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "qekit/dataqe/DataQE.h"

// Sends std::cout into a string while alive.
class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(buf_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string str() const { return buf_.str(); }

private:
    std::ostringstream buf_;
    std::streambuf* old_;
};

// A DataQE object is some 70 kB: keep it off the test's stack.
inline std::unique_ptr<DataQE> NewStore(const char* formFactor = "muGEp/GMp") {
    return std::make_unique<DataQE>(formFactor, "ratio.dat", "plot.txt");
}

struct ReadResult {
    DataQE::ReadStatus status;
    std::string out;  // what the reader wrote to standard output
};

inline ReadResult ReadData(DataQE& data, const std::string& text) {
    std::istringstream in(text);
    CoutCapture capture;
    DataQE::ReadStatus status = data.ReadStream(in, "ratio.dat");
    return {status, capture.str()};
}

inline ReadResult ReadPlot(DataQE& data, const std::string& text) {
    std::istringstream in(text);
    CoutCapture capture;
    DataQE::ReadStatus status = data.ReadExperPlotStream(in, "plot.txt");
    return {status, capture.str()};
}

inline std::string Echo(const DataQE& data) {
    CoutCapture capture;
    data.WriteFile();
    return capture.str();
}

// Serves its text, then fails the way a device error does: the next read throws.
class FailingBuf : public std::streambuf {
public:
    explicit FailingBuf(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("device error"); }

private:
    std::string text_;
};

#endif
