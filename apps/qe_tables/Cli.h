// Cli.h: the qe_tables command line.
#pragma once

#include <ostream>
#include <string>

namespace qe_tables {

// What a run takes from its surroundings, so that tests can replace it.
struct Environment {
    std::string gnuplot = "gnuplot";  // program for --plot
    // Standard error is a terminal: work longer than progress_delay seconds
    // shows a progress line on err (unless --quiet).
    bool terminal = false;
    double progress_delay = 2.0;
    std::string data_file = "examples/ratio_p.dat";       // ratio --data default
    std::string plot_list = "examples/ratio_p_plot.txt";  // ratio --plot-list default
};

// Exit status of a run: 0 done; 1 a failure after the command line was
// accepted (an input file, gnuplot, an integration short of its tolerance),
// with a message on err; 2 a usage error, with a one-line message on err.
// --help writes the help to out and gives 0.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, const Environment& env);

}  // namespace qe_tables
