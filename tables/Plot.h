// Plot.h: a table drawn by gnuplot into a PNG or SVG file.
#pragma once

#include <functional>
#include <string>

#include "Tables.h"

namespace qe_tables {

// Path of an executable: name itself when it holds a '/', else the first
// match on PATH; empty when there is none.
std::string find_program(const std::string& name);

// "png" or "svg" from the file name's extension (any letter case), else
// empty.
std::string plot_format(const std::string& file);

// Draws the table into file through a pipe to gnuplot (the program `gnuplot`
// names): curves for the columns after the first, error bars for the
// measurements.  Returns an empty string on success, else a one-line
// message.
std::string draw_plot(const Table& table, const std::string& file, const std::string& gnuplot = "gnuplot");

// Draws what a gnuplot script makes into file, the same way: the script is
// built by script_for_file(output path, "png" or "svg") and must set the
// terminal and the output itself.
std::string draw_script(const std::function<std::string(const std::string&, const std::string&)>& script_for_file,
                        const std::string& file, const std::string& gnuplot = "gnuplot");

}  // namespace qe_tables
