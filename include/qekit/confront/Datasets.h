// Datasets.h: the published neutrino measurements the project ships, how
// each is read and how each must be compared with a model.
//
// The table in Datasets.cpp says, for every dataset, which files hold it
// (under data/neutrino/<name>/), the flux convention, the units of the
// values and of the covariance, the reaction and target, the muon phase
// space of the measurement, and the comparison the experiment prescribes.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "qekit/confront/Readers.h"

namespace confront {

// What the predicted number of a bin is.
enum class Observable {
    // N_i proportional to integral dE phi(E) integral_bin dsigma/dQ2 dQ2
    // (event counts of a bubble chamber; the normalisation is free).
    event_rate,
    // <dsigma/dQ2>_i = integral dE phi(E) integral_bin dsigma/dQ2 dQ2
    //                  / (Q2 bin width * integral dE phi(E)), in 1e-38 cm^2/GeV^2.
    flux_averaged,
};

// How the experiment says a prediction is to be compared with its numbers.
enum class Comparison {
    poisson_shape,       // Poisson likelihood ratio, normalisation profiled
    diagonal_with_pull,  // diagonal errors and a pulled overall normalisation
    covariance,          // full covariance matrix
};

// Muon phase space of a measurement: angle to the beam and momentum.
struct MuonCuts {
    bool active = false;
    double theta_max_deg = 180.0;      // degrees
    double p_min = 0.0, p_max = 1e30;  // GeV/c
};

// The variable a dataset's bins are in: the true Q2 = -q2, or MiniBooNE's
// Q2_QE reconstructed from the muon with a struck neutron at rest bound by
// 34 MeV (which a nuclear model predicts like for like), or cells of the
// muon's kinetic energy T_mu and cos(theta_mu) (a CellTable, read by
// read_cells, whose values are d2sigma/dT_mu dcos(theta_mu) averaged over
// the flux and the cell, in 1e-38 cm^2/GeV).
enum class BinVariable { Q2, Q2QE, muon_cells };

struct DatasetInfo {
    std::string name;                                   // e.g. "anl1982"
    std::string title;                                  // experiment, reaction, reference
    std::string reference;                              // journal reference
    std::string data_file, flux_file, covariance_file;  // under data/neutrino/<name>/; covariance may be empty
    BinnedLayout layout;
    double value_scale;       // file values times this give 1e-38 cm^2/GeV^2 (1 for counts)
    double covariance_scale;  // file covariance times this gives (1e-38 cm^2/GeV^2)^2
    FluxForm flux_form;
    Observable observable;
    Comparison comparison;
    double normalisation_error;   // relative, for diagonal_with_pull
    int isign;                    // -1 neutrino, +1 antineutrino (Llewellyn Smith B-term sign)
    std::string target;           // "neutron in deuterium", ...
    std::string default_nuclear;  // nuclear correction of the model unless the user chooses one
    MuonCuts cuts;
    std::string published;  // published m_A result, for the report ("none stated" when the files give none)
    BinVariable variable;   // what the bins' edges are
    // Cautions from the data file's header about single bins (which are kept:
    // --q2min/--q2max leave them out), one sentence each.
    std::vector<std::string> notes = {};
    // Cell tables only: file errors times this give 1e-38 cm^2/GeV (values
    // take value_scale).
    double error_scale = 1.0;
    // Highest neutrino energy over which the measurement integrates the flux,
    // GeV (the flux average is over 0 <= E <= e_nu_max); infinity: the whole flux.
    double e_nu_max = std::numeric_limits<double>::infinity();
};

// How a plot shows a dataset: a heading in gnuplot enhanced text (the part
// before ':' names the experiment), and the experiment's own axial mass
// (dipole) with its 1-sigma error in GeV, NaN when it publishes none.
struct DatasetPlotInfo {
    std::string title;
    double m_A, m_A_error;  // GeV
};
DatasetPlotInfo plot_info(const DatasetInfo& info);

// Every shipped dataset, in a fixed order.
const std::vector<DatasetInfo>& datasets();

// The dataset of that name, or nullptr.
const DatasetInfo* find_dataset(const std::string& name);

// Datasets of the axial form factor itself: F_A/g_A at points in Q2 with
// their covariance (pseudo-data derived from a published z expansion), in
// data/lattice/<name>/<file>.  A fit compares them with the model's F_A/g_A
// (AxialConstraint.h); they have no flux, beam or normalisation.
struct FormFactorDatasetInfo {
    std::string name;       // e.g. "lattice2026"
    std::string title;      // what the values are
    std::string reference;  // the publication they are derived from
    std::string file;       // under data/lattice/<name>/
    std::string published;  // the source's own result, for the report
};

// Every shipped form-factor dataset, in a fixed order.
const std::vector<FormFactorDatasetInfo>& form_factor_datasets();

// The form-factor dataset of that name, or nullptr.
const FormFactorDatasetInfo* find_form_factor_dataset(const std::string& name);

// Relative path of its folder, "data/lattice/<name>".
std::string dataset_folder(const FormFactorDatasetInfo& info);

// Names of all datasets, the neutrino datasets' first, then the form-factor
// datasets', comma separated (for messages).
std::string dataset_names();

// A dataset read from its files; values and covariance in the units above
// (value_scale and covariance_scale applied).
struct Dataset {
    const DatasetInfo* info = nullptr;
    Binned data;  // value (and error) scaled to 1e-38 cm^2/GeV^2, or counts
    Flux flux;
    Matrix covariance;  // n = 0 when the dataset has none
    CellTable cells;    // a table in T_mu and cos(theta_mu) (BinVariable::muon_cells); empty otherwise
};

// Reads the files of `info` from `directory` (the folder holding them).
// Throws ReadError naming the file and line of any problem, also when the
// covariance does not match the number of bins.
Dataset load_dataset(const DatasetInfo& info, const std::string& directory);

// The bins lying wholly inside q2_lo <= Q2 <= q2_hi (GeV^2), with the
// matching block of the covariance.  Throws std::invalid_argument for a
// table in T_mu and cos(theta_mu), which has no Q2 bins.
Dataset restrict_q2(const Dataset& dataset, double q2_lo, double q2_hi);

// The dataset as a fit takes it: restrict_q2 for Q2 bins; a table in T_mu
// and cos(theta_mu) whole, and std::invalid_argument naming it when the
// window is narrower than 0 <= Q2 <= q2_all (GeV^2): a Q2 window selects no
// cells.
Dataset fit_selection(const Dataset& dataset, double q2_lo, double q2_hi, double q2_all);

// Relative path of a dataset's folder, "data/neutrino/<name>".
std::string dataset_folder(const DatasetInfo& info);

}  // namespace confront
