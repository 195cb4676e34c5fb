// RatioFile.h: the proton-ratio blocks of a ratio data file and the lines of
// a plot list, parsed here independently of DataQE and of the program's
// reader, for the tests to compare against.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "qekit/compute/Tables.h"

namespace test_support {

// "DATA!muGEp/GMp!<name>" lines, then the count, then the triples.
inline std::map<std::string, compute::Measurement> parse_blocks(const std::string& file) {
    std::map<std::string, compute::Measurement> blocks;
    std::ifstream in(file);
    const std::string key = "DATA!muGEp/GMp!";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0) continue;
        compute::Measurement m;
        m.experiment = line.substr(key.size());
        int n = 0;
        in >> n;
        for (int i = 0; i < n; ++i) {
            double x, y, e;
            in >> x >> y >> e;
            m.x.push_back(x);
            m.y.push_back(y);
            m.err.push_back(e);
        }
        blocks.emplace(m.experiment, m);
    }
    return blocks;
}

inline std::vector<std::string> lines_of(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Ratio data files with one block the reader refuses: a first block whose
// second point (or a second block) is bad, after a comment and a block of
// another quantity.  problem is the message after "FILE:", its line counted
// here by hand from the texts.
struct BadBlock {
    const char* name;
    std::string text;
    std::string problem;
};

inline std::vector<BadBlock> bad_ratio_blocks() {
    const std::string head =
        "A comment!\n"                     // 1
        "DATA!GEn!Neutron\n 1\n1 0.1 0\n"  // 2-4: another quantity, its zero error is not ours
        "DATA!muGEp/GMp!Exp A\n"           // 5
        " 2\n"                             // 6
        "0.5 0.9\n0.02\n";                 // 7-8: point 1
    return {
        {"negative_count", head + "1.0 0.8 0.03\nDATA!muGEp/GMp!Exp B\n -1\n",
         "11: experiment 'Exp B' has a negative point count, -1"},
        {"zero_error", head + "1.0 0.8 0\n",
         "9: experiment 'Exp A', point 2: the error 0 is not positive (a measurement "
         "needs an uncertainty above 0)"},
        {"negative_error", head + "1.0 0.8\n\n-0.03\n",
         "11: experiment 'Exp A', point 2: the error -0.03 is not positive "
         "(a measurement needs an uncertainty above 0)"},
    };
}

}  // namespace test_support
