// Tables.h: the tables of qe_tables and their text and CSV forms.
//
// Units: E in GeV, Q2 = -q2 in GeV^2 (positive), sigma in 1e-38 cm^2,
// dsigma/dQ2 in 1e-38 cm^2/GeV^2, form factors dimensionless.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/compute/CrossSectionModel.h"
#include "qekit/compute/Grid.h"
#include "qekit/compute/Parallel.h"

namespace compute {

struct Column {
    std::string name;             // identifier, e.g. "sigma_adaptive"
    std::string unit;             // e.g. "1e-38 cm^2"; "1" for a dimensionless number
    std::string legend;           // curve title in a plot (gnuplot enhanced text)
    bool literal_legend = false;  // legend shown as is, '_' and '^' included
    bool log_magnitude = false;   // in a panel: |value| on a log scale (a pole dominates it)
    bool error = false;           // the 1-sigma error of the column before it (drawn as a band)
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
    std::vector<std::string> caption;          // configuration lines printed above the plot
    std::string key = "top right box opaque";  // gnuplot's "set key" for the legend
    int plot_height = 640;                     // pixels; the width is 960
    int digits = 10;                           // significant digits of every number written
    bool csv_notes = false;                    // write_csv leads with the title and notes as "# " lines
};

// "# " header lines, a line of column names, then one row a line; each
// experiment of `data` follows after two blank lines (a gnuplot data set of
// its own) with its name in a header line.
void write_text(const Table& table, std::ostream& out);

// "# " lines of the title and notes when csv_notes is set, then a header
// row "name [unit],..." and the rows.  With measurements the table
// is written long: source,x,value,error with one row per model point
// (source = column name, no error) and per measured point (source =
// experiment).
void write_csv(const Table& table, std::ostream& out);

// One number as written in the tables: `digits` significant digits.
std::string format_number(double value, int digits = 10);

const char* method_name(Method method);

// The accuracy each fixed rule is trusted to, relative: beyond it a value is
// marked nan.  The trapezoid refines until two estimates agree to 0.1%; the
// midpoint sum has a fixed 20000 intervals, whose error grows with E as the
// integrand's peak at small Q2 narrows against the range.
constexpr double trapezoid_accuracy = 1e-3;
constexpr double midpoint_accuracy = 1e-4;
double stated_accuracy(Method method);

// Tolerance of the adaptive integral that judges the fixed rules.
constexpr double reference_rtol = 1e-8;

// Smallest --rtol accepted: the tolerance the adaptive integration is
// verified to meet against an independent accurate integral.
constexpr double smallest_rtol = 1e-8;

// Significant digits that print a value to rtol: at least 10, at most 17.
int digits_for(double rtol);

struct SigmaRequest {
    std::vector<ModelConfig> models;  // one column group each (axial masses)
    std::vector<Method> methods;
    double e_min = 0.1, e_max = 100.0;  // GeV
    int points = 50;
    Spacing spacing = Spacing::log;
    double rtol = 1e-6;
    int threads = 1;
    bool band = false;             // an _err column (1-sigma, z-expansion covariance) after each value column
    std::vector<double> energies;  // GeV; when not empty, these instead of the grid
};

// The energies of a request: the given ones, else its grid.
std::vector<double> energies_of(const SigmaRequest& request);
// The header line saying where the count energies of a sigma table come
// from: "energies: N given", or the grid's size, spacing and ends.
std::string energies_note(const SigmaRequest& request, std::size_t count);

// sigma of every model and method of a request at each of its energies:
// the numbers of the sigma table, as arrays.  sigma[m * methods + k] is model
// m by method k, one value per energy (1e-38 cm^2), 0 at and below the
// threshold, nan where the integral misses its method's accuracy (with a
// line in failures); error the same shape with the 1-sigma errors when the
// request asks for the band, else empty.
struct SigmaValues {
    std::vector<double> energies;            // GeV
    std::vector<std::vector<double>> sigma;  // 1e-38 cm^2
    std::vector<std::vector<double>> error;  // 1e-38 cm^2
    std::vector<std::string> failures;       // in the order energy, model, method
    long adaptive_calls = 0;                 // dsigma_dq2 evaluations of all adaptive integrals
};

struct SigmaOutcome {
    Table table;
    std::vector<std::string> failures;  // integrations that missed their accuracy (value nan)
    long adaptive_calls = 0;            // dsigma_dq2 evaluations of all adaptive integrals
};

// sigma(E) at each grid energy, for each model and method, by the
// cross-section model of each configuration (NuclearModels.h); 0 where
// nothing reacts.  Energies run in parallel, one model copy per thread.
// A value that misses its method's accuracy is nan, with one failure line
// naming the rule, the energy and the failure: an adaptive integral that GSL
// reports short of rtol, a fixed rule that does not converge or that lies
// further than its stated accuracy from an accurate adaptive integral.
// Every method must be one the models offer (Capabilities::sigma_rules).
SigmaValues sigma_values(const SigmaRequest& request, Progress* progress = nullptr);

// The table of sigma_values: one column per model and method (each followed
// by its error with the band).  The digits written are enough for rtol.
SigmaOutcome build_sigma_table(const SigmaRequest& request, Progress* progress = nullptr);

// The variable of a dsigma table: true Q2, or Q2_QE reconstructed from the
// muon as MiniBooNE does (struck neutron at rest, E_B = 34 MeV).
enum class Variable { Q2, Q2QE };

struct DsigmaRequest {
    std::vector<ModelConfig> models;  // one column each (axial masses)
    double e_nu = 1.0;                // GeV, where the first model reacts
    int points = 50;
    Variable variable = Variable::Q2;  // Q2QE: a model with Capabilities::q2qe
    Spacing spacing = Spacing::transfer;
    bool band = false;   // a model with Capabilities::band
    double rtol = 1e-6;  // of the omega integrals of dsigma/dQ2_QE
};

// dsigma/dQ2 on `points` Q2 values over the first model's Q2 range at e_nu,
// or dsigma/dQ2_QE from 0 to twice the top of that range, spaced linear or
// transfer (uniform in Q/(1 GeV + Q)); one column per model, with band each
// followed by its 1-sigma error dsigma_dQ2_err.  No rows where the model
// does not react.  A dsigma/dQ2_QE point that misses rtol is nan, with one
// line in `failures` naming it (Q2_QE, E) and the failure (without
// `failures`, the failure throws std::runtime_error).
Table build_dsigma_table(const DsigmaRequest& request, std::vector<std::string>* failures = nullptr);

// dsigma/dQ2 of models of the free nucleon over its kinematic range at e_nu
// (above the threshold): build_dsigma_table of that request.
Table build_dsigma_table(const std::vector<ModelConfig>& models, double e_nu, int points,
                         Spacing spacing = Spacing::transfer, bool band = false);

// The form factors of the ff table, in its column order: G_E_p, G_E_n, G_M_p,
// G_M_n (Sachs), F_1_V (isovector Dirac), xiF_2_V (isovector Pauli times
// xi = mu_p - mu_n), F_A, F_A_err (its 1-sigma error, with the band only),
// F_P and muGEp_over_GMp = mu_p G_E^p/G_M^p; all dimensionless.
constexpr std::size_t form_factor_count = 10;
constexpr std::size_t F_A_err_index = 7;
const std::array<const char*, form_factor_count>& form_factor_names();
using FormFactorValues = std::array<double, form_factor_count>;

// The form factors of `model` at Q2 = -q2 (GeV^2), in the order of
// form_factor_names; moment (nuclear magnetons) normalises the ratio
// (proton_moment_of the model's G_M^p); F_A_err is 0 unless band.
FormFactorValues form_factors_at(const Elastic& model, double moment, double Q2, bool band);

// Form factors of one model on a Q2 grid; with band, F_A is followed by its
// 1-sigma error F_A_err.
Table build_ff_table(const ModelConfig& model, const std::vector<double>& Q2, Spacing spacing = Spacing::linear,
                     bool band = false);

// mu_p G_E^p/G_M^p of every proton parametrization on a Q2 grid, with the
// measurements to be drawn against it.
Table build_ratio_table(const std::vector<double>& Q2, std::vector<Measurement> data, const std::string& data_notes,
                        Spacing spacing = Spacing::linear);

}  // namespace compute
