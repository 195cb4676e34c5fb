// qe_tables: cross-section and form-factor tables of the CCQE model, and
// plots of them; see `qe_tables --help`.
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "Cli.h"

int main(int argc, char** argv) {
    // A plotting program that ends early must give an error status, not a
    // SIGPIPE death.
    std::signal(SIGPIPE, SIG_IGN);
    qe_tables::Environment env;
    env.terminal = isatty(STDERR_FILENO) != 0;
    return qe_tables::run(argc, argv, std::cout, std::cerr, env);
}
