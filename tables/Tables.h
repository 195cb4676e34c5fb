// Tables.h: the tables of qe_tables and their text and CSV forms.
//
// Units: E in GeV, Q2 = -q2 in GeV^2 (positive), sigma in 1e-38 cm^2,
// dsigma/dQ2 in 1e-38 cm^2/GeV^2, form factors dimensionless.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Config.h"
#include "Grid.h"
#include "Parallel.h"

namespace qe_tables {

struct Column {
    std::string name;             // identifier, e.g. "sigma_adaptive"
    std::string unit;             // e.g. "1e-38 cm^2"; "1" for a dimensionless number
    std::string legend;           // curve title in a plot (gnuplot enhanced text)
    bool literal_legend = false;  // legend shown as is, '_' and '^' included
};

// Measured points of one experiment: x, value, error.
struct Measurement {
    std::string experiment;
    std::vector<double> x, y, err;
};

struct Table {
    std::string title;               // first header line
    std::vector<std::string> notes;  // configuration lines
    std::vector<Column> columns;     // column 0 is the abscissa
    std::vector<std::vector<double>> rows;
    std::vector<Measurement> data;  // measurements drawn with the curves
    // How a plot shows it.
    std::string x_label, y_label;
    bool log_x = false;
    bool panels = false;                       // one panel per column instead of one frame
    std::string key = "top right box opaque";  // gnuplot's "set key" for the legend
    int plot_height = 640;                     // pixels; the width is 960
};

// "# " header lines, a line of column names, then one row a line; each
// experiment of `data` follows after two blank lines (a gnuplot data set of
// its own) with its name in a header line.
void write_text(const Table& table, std::ostream& out);

// A header row "name [unit],..." and the rows.  With measurements the table
// is written long: source,x,value,error with one row per model point
// (source = column name, no error) and per measured point (source =
// experiment).
void write_csv(const Table& table, std::ostream& out);

// One number as written in the tables.
std::string format_number(double value);

enum class Method { trapezoid, midpoint, adaptive };
const char* method_name(Method method);

struct SigmaRequest {
    std::vector<ModelConfig> models;  // one column group each (axial masses)
    std::vector<Method> methods;
    double e_min = 0.1, e_max = 100.0;  // GeV
    int points = 50;
    Spacing spacing = Spacing::log;
    double rtol = 1e-6;
    int threads = 1;
};

struct SigmaOutcome {
    Table table;
    std::vector<std::string> warnings;  // adaptive integrations that failed
    long adaptive_calls = 0;            // dsigma_dq2 evaluations of all adaptive integrals
};

// sigma(E) at each grid energy, for each model and method; 0 at and below
// the threshold.  Energies run in parallel, one model copy per thread.
SigmaOutcome build_sigma_table(const SigmaRequest& request, Progress* progress = nullptr);

// dsigma/dQ2 on `points` Q2 values from the lower to the upper kinematic
// limit at e_nu (above the threshold), one column per model.
Table build_dsigma_table(const std::vector<ModelConfig>& models, double e_nu, int points);

// Form factors of one model on a Q2 grid.
Table build_ff_table(const ModelConfig& model, const std::vector<double>& Q2);

// mu_p G_E^p/G_M^p of every proton parametrization on a Q2 grid, with the
// measurements to be drawn against it.
Table build_ratio_table(const std::vector<double>& Q2, std::vector<Measurement> data, const std::string& data_notes);

}  // namespace qe_tables
