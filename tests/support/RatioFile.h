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

}  // namespace test_support
