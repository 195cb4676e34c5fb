// CliRun.h: qe_tables run in-process on a list of words, for the tests.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"

namespace qe_tables {

struct CliRun {
    int status;
    std::string out, err;
};

// Runs `qe_tables args...` with standard output and error captured.
inline CliRun run_cli(std::vector<std::string> args, const Environment& env = {}) {
    args.insert(args.begin(), "qe_tables");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = run(static_cast<int>(argv.size()), argv.data(), out, err, env);
    return {status, out.str(), err.str()};
}

// Data rows (lines not starting with '#') as numbers, "nan" included.
inline std::vector<std::vector<double>> rows_of(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<double> row;
        for (std::string word; fields >> word;) row.push_back(std::strtod(word.c_str(), nullptr));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace qe_tables
