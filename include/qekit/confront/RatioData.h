// RatioData.h: the measurements of mu_p G_E^p/G_M^p that a plot list names,
// read from a ratio data file with DataQE.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "qekit/compute/Tables.h"

namespace confront {

// The quantity label of the proton ratio blocks in a ratio data file.
constexpr const char* proton_ratio_label = "muGEp/GMp";

struct RatioData {
    std::vector<compute::Measurement> experiments;  // in plot-list order
    std::vector<compute::Measurement> all;          // every proton ratio block of the data file, in file order
    std::vector<long> all_lines;                    // line of each block of `all` (its point count); 0 if not located
    std::vector<std::string> not_found;             // plot-list entries without a block in the data file
    int blocks = 0;                                 // proton ratio blocks in the data file
    int entries = 0;                                // entries of the plot list
    std::string error;                              // a file that cannot be opened or read; empty if none
};

// Reads data_file and plot_list.  Every proton ratio block of the data file
// must have a point count of at least 0 and errors above 0; an error names the
// file and the line ("FILE:LINE: problem").  A UTF-8 byte-order mark at the
// start of the data file is skipped.  DataQE's own warnings (an unexpected
// keyword, a block too long for its store) go to standard output as it
// writes them; the caller decides where standard output points meanwhile.
RatioData read_ratio_data(const std::string& data_file, const std::string& plot_list);

// The same on open streams; data_file and plot_list only name them in
// messages.
RatioData read_ratio_data(std::istream& data_in, const std::string& data_file, std::istream& plot_in,
                          const std::string& plot_list);

}  // namespace confront
