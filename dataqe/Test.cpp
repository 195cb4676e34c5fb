// dataqe_test: reads the proton ratio measurements of "ratio_p.dat" and the
// plot list "ratio_p_plot.txt" from the working directory, echoes the stored
// measurements and writes how many experiments and plot entries it found.
// Exit status 0; 1 when a file cannot be opened or read, or when the plot list
// holds more than DataQE::MAX_NUM_EXPER entries; 2 when standard output could
// not be written (a full disk, a closed pipe), the output then incomplete.
#include <iostream>

#include "qekit/dataqe/DataQE.h"

int main() {
    DataQE data("muGEp/GMp", "ratio_p.dat", "ratio_p_plot.txt");
    data.ReadFile();
    data.WriteFile();
    data.ReadExperPlotFile();
    std::cout << " numExp = " << data.return_numExp() << std::endl;
    std::cout << " numExpPlot = " << data.return_numExpPlot() << std::endl;
    // Every line was flushed as it was written; a failed write leaves the
    // stream in its failed state.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "dataqe_test: cannot write to standard output" << std::endl;
        return 2;
    }
    return 0;
}
