// CliRun.h: qe_tables run in-process on a list of words, for the tests.
#pragma once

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

}  // namespace qe_tables
