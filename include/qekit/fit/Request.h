// Request.h: the one entry point of a fit to the shipped datasets, for
// qe_tables fit and qekit.fit alike: a request (datasets and free
// parameters by name, the model, the Q2 window, the tolerance, the prior,
// the errors wanted) in, a report (the result, each dataset with its model,
// the derived quantities, the fitted axial expansion) out.
//
// The model of each dataset: the request's model, with per-dataset
// defaults where a field is not given (confront/FitSetup.h): the nuclear
// correction of the target, the muon and the beam of the dataset (never the
// request's).  The relativistic Fermi gas is fitted to the datasets binned
// in Q2_QE and to MiniBooNE's cells in T_mu and cos(theta_mu).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/compute/Progress.h"
#include "qekit/compute/Validate.h"
#include "qekit/confront/AxialConstraint.h"
#include "qekit/confront/Datasets.h"
#include "qekit/confront/FermiGasFit.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/fit/Json.h"
#include "qekit/fit/Parameters.h"
#include "qekit/fit/Problem.h"
#include "qekit/fit/Result.h"

namespace fit {

// Which of the model's fields the user gave (the others are each dataset's
// own where the dataset has one).
struct ModelGiven {
    bool nuclear = false;       // model.nuclear for every dataset
    bool lepton = false;        // model.lepton: refused unless the muon
    bool m_l = false;           // model.m_l: refused unless the muon's
    bool antineutrino = false;  // refused: each dataset has its beam
    bool zexp_a = false;        // the coefficients' start (else the default start)
};

struct FitRequest {
    std::vector<std::string> datasets;  // confront::datasets() and form-factor datasets, by name
    std::vector<std::string> free{"m_A"};
    compute::ModelConfig model;
    ModelGiven given;
    double q2min = 0.0, q2max = compute::highest_Q2;  // GeV^2; only bins inside are fitted
    double rtol = 1e-7;                               // of every integral of the predictions
    // The Gaussian prior on a z expansion's coefficients (confront's
    // zexp_prior): width 5 and scale "one" when not given; refused when
    // given to a fit of anything else.
    std::optional<double> prior_width;
    std::optional<std::string> prior_scale;
    bool profile_errors = true;  // false: the Hessian's errors alone
    // Threads for the predictions (cells, and the points of the Fermi gas's
    // tabulation when a gas parameter is free); every result is the same
    // for any number.
    int threads = 1;
    compute::Progress* progress = nullptr;  // not owned
    std::function<bool()> interrupted;      // see Fitter::set_interrupted
};

// A dataset of the report, in the order named.
struct ReportedDataset {
    std::string name;
    std::size_t position = 0;                                  // 1.. among the names
    const confront::Dataset* data = nullptr;                   // a neutrino dataset, or
    const confront::FormFactorDataset* form_factor = nullptr;  // a form-factor one
    std::string folder;                                        // where its files were found
    compute::ModelConfig model;                                // a neutrino dataset's model
    confront::DatasetModel own;                                // ... and its own part of it
    std::size_t term = 0;                                      // its place in result.terms
    // With a parameter of the Fermi gas free: how its predictions were
    // tabulated (filled during the fit).
    std::shared_ptr<confront::GasGridSummary> gas_grid;
};

struct Session;  // the fitter and what it points at, kept for the plot

struct FitReport {
    FitRequest request;  // as run (callbacks cleared)
    FitResult result;
    std::vector<Parameter> parameters;  // the free ones, with their steps and ranges
    std::vector<ReportedDataset> datasets;
    std::size_t neutrino_count = 0;  // datasets with data (the rest are form-factor ones)
    // The places among the parameters (all free in the fit run; held ones
    // keep theirs in a reference fit) of m_A and of a_1..a_N of a zexp;
    // none for a parameter not fitted.
    confront::Place m_A_place;
    confront::Places a_places;
    bool zexp = false;               // the model's F_A is a general z expansion
    bool coefficients_free = false;  // ... and some of its coefficients are fitted
    double prior_effective = 0.0;    // the prior's width in the coefficients' units
    confront::ZexpDerived derived;   // coefficients_free: at the best fit
    compute::ZexpFit axial;          // zexp: the expansion found
    std::vector<bool> axial_fitted;  // ... which of a_1..a_N were fitted
    std::shared_ptr<Session> session;

    // The best values of the free parameters, in order.
    std::vector<double> best() const;
};

// Refused (a Problem naming the field) for a request that cannot be fitted,
// before any data is read where the names alone tell; DataNotFound for a
// dataset in no data folder; confront::ReadError for a file that does not
// read; FitInterrupted; std::runtime_error when a model or the minimiser
// fails.
FitReport run(FitRequest request);

// The fit's JSON (result_json) with, for a fit of z-expansion coefficients,
// "derived" and "unphysical", and for any z expansion "axial"
// (confront/AxialFit.h: a model input again).
Json report_json(const FitReport& report);

// The report's header: each dataset's lines (title, reference, folder,
// target and model, notes, bins kept) and the prior's; then the result's
// ("fit: m_A = ...", the chi^2, each dataset's chi^2, the derived
// quantities).  Fields named as `spelling` names them.
std::vector<std::string> dataset_notes(const FitReport& report, const Spelling& spelling);
std::vector<std::string> result_notes(const FitReport& report, const Spelling& spelling);

// The fit again with m_A held at `m_A` (GeV), the other parameters and the
// normalisations minimised (Hessian errors only); with m_A alone, each
// dataset's prediction there and its normalisation.  std::invalid_argument
// when m_A is not fitted.
FitResult reference_fit(const FitReport& report, double m_A);

// Delta chi^2 profile of free parameter i at the values `at` (the others
// minimised), relative to the best fit.
std::vector<double> profile(const FitReport& report, std::size_t i, const std::vector<double>& at);

}  // namespace fit
