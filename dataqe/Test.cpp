// dataqe_test: reads the proton ratio measurements of "ratio_p.dat" and the
// plot list "ratio_p_plot.txt" from the working directory, echoes the stored
// measurements and writes how many experiments and plot entries it found.
// Exit status 0; 1 when a file cannot be opened or read, or when the plot list
// holds more than DataQE::MAX_NUM_EXPER entries.
#include <iostream>

#include "qekit/dataqe/DataQE.h"

int main() {
    DataQE data("muGEp/GMp", "ratio_p.dat", "ratio_p_plot.txt");
    data.ReadFile();
    data.WriteFile();
    data.ReadExperPlotFile();
    std::cout << " numExp = " << data.return_numExp() << std::endl;
    std::cout << " numExpPlot = " << data.return_numExpPlot() << std::endl;
    return 0;
}
