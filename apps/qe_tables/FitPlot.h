// FitPlot.h: the gnuplot script of a fit's plot: one frame per dataset (the
// data, the best fit and a reference model) and the Delta chi^2 profile of
// each fitted parameter with the experiments' own results marked.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qe_tables {

// One dataset's frame.  Texts are gnuplot enhanced text.
struct FitFrame {
    std::string title;             // experiment and reaction, may hold "\n"
    std::string x_label, y_label;  // with units in brackets: "Q^2 [GeV^2]"
    bool counts = false;           // event counts: 68% Poisson intervals, log y axis
    std::vector<double> lo, hi;    // bin edges, GeV^2
    std::vector<double> value;     // data
    std::vector<double> error;     // 1-sigma errors of the data (not for counts)
    std::string data_legend;
    std::vector<double> fit;  // best fit per bin
    std::string fit_legend;
    std::vector<double> reference;  // a reference model per bin; empty for none
    std::string reference_legend;
};

// A published result drawn on a profile: a line at value, a band of +-error.
struct PublishedMark {
    double value = 0.0, error = 0.0;
    std::string label;
};

// The Delta chi^2 profile of one parameter.
struct FitProfile {
    std::string name;  // enhanced text, "m_A"
    std::string unit;  // "GeV", or empty for a pure number
    double value = 0.0, error_minus = 0.0, error_plus = 0.0;
    // --errors hessian: the errors above are the Hessian's (no crossings computed).
    bool hessian = false;
    std::vector<std::pair<double, double>> points;  // (value, Delta chi^2)
    std::string y_label;
    std::vector<PublishedMark> published;
};

// A curve with its 1-sigma band: value and error at each abscissa.
struct FitBand {
    std::string legend;
    std::vector<double> value, error;
};

// F_A/g_A against Q2 (GeV^2): the fit's band first, then those it is
// compared with.
struct AxialPanel {
    std::string title;
    std::string x_label, y_label;
    std::vector<double> Q2;
    std::vector<FitBand> bands;
};

// A table in cells of T_mu (x, GeV) and cos(theta_mu) (y) as a map: each
// measured cell filled with the colour of its ratio on a diverging palette
// centred on 1; cells without a measurement are not drawn and stay blank.
struct CellMap {
    std::string title;        // table and configuration, may hold "\n"
    std::string ratio_label;  // the colour box's label
    std::vector<double> t_lo, t_hi, cos_lo, cos_hi;
    std::vector<double> ratio;  // data / (lambda x prediction) per cell
};

struct FitPlot {
    std::vector<std::string> title;  // lines above all frames: the result, the configuration
    std::vector<FitFrame> frames;
    std::vector<CellMap> maps;  // one per table in cells, after the frames
    std::vector<FitProfile> profiles;
    std::vector<AxialPanel> axial;  // a z-expansion fit's F_A/g_A; empty otherwise
};

// The script drawing `plot` into output in format "png" or "svg".
std::string fit_plot_script(const FitPlot& plot, const std::string& output, const std::string& format);

// The central 68.27% interval (lower, upper) of a Poisson mean for n
// observed events (F. Garwood, Biometrika 28 (1936) 437):
// lower = chi^2_{2n}(0.158655)/2 (0 for n = 0), upper = chi^2_{2n+2}(0.841345)/2,
// chi^2_k(p) the quantile of the chi^2 distribution with k degrees of freedom.
std::pair<double, double> poisson_interval(double n);

// Whether bins crowd at small Q2 on a linear axis, so that a log axis shows
// them: all edges positive and the highest at least 100 times the lowest.
bool crowded_at_small_q2(const std::vector<double>& lo, const std::vector<double>& hi);

}  // namespace qe_tables
