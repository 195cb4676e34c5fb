// CrossSectionModel.h: one cross-section model of charged-current
// quasi-elastic scattering, built once from a model configuration, asked by
// every table and every face for what it is, what it can compute and the
// cross-sections themselves.
//
// Two models implement it today: the free nucleon (Elastic with its
// Q2-dependent nuclear correction "one", "SinghD" or "Gatto";
// FreeNucleonModel.cpp) and the relativistic Fermi gas of Smith and Moniz
// (rfg::FermiGas around that nucleon with the correction "one";
// FermiGasModel.cpp).  NuclearModels.h selects one by the configuration's
// nuclear name.
//
// Units: energies, masses and T in GeV, Q2 = -q2 >= 0 in GeV^2; sigma in
// 1e-38 cm^2, dsigma/dQ2 and dsigma/dQ2_QE in 1e-38 cm^2/GeV^2,
// d2sigma/dT dcos and dsigma/dT in 1e-38 cm^2/GeV, dsigma/dcos in 1e-38 cm^2;
// per target nucleon (neutron for neutrinos, proton for antineutrinos in a
// nucleus).  The reaction (neutrino or antineutrino) is the configuration's.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/model/Band.h"
#include "qekit/model/MuonKinematics.h"
#include "qekit/model/Rfg.h"

namespace compute {

// The integration rules of sigma(E): the free nucleon's trapezoid
// refinement and midpoint sum, and an adaptive integral (GSL).
enum class Method { trapezoid, midpoint, adaptive };

// Where the neutrinos come from: one energy e_nu (GeV), or, when `flux` is
// not empty, the flux average over 0 <= E <= e_max (GeV).
struct MuonSource {
    double e_nu = 1.0;
    std::vector<qekit::FluxPiece> flux;
    double e_max = 3.0;
    bool flux_averaged() const { return !flux.empty(); }
};

// What a model can compute; a face refuses the rest before it asks.
struct Capabilities {
    // A 1-sigma band from the covariance of a z-expansion F_A (whether the
    // configured F_A has one is the configuration's matter).
    bool band = false;
    // The rules sigma(E) offers; every model offers Method::adaptive.
    std::vector<Method> sigma_rules;
    // dsigma/dQ2_QE in MiniBooNE's reconstructed Q2_QE.
    bool q2qe = false;
    // d2sigma/dT dcos as a function; false for two-body kinematics, where it
    // is a delta function in T and only its projections are values.
    bool smooth_d2sigma = false;
    // The highest neutrino energy its cross-sections are verified at (GeV).
    double highest_energy = HUGE_VAL;
    // Scattering on a nucleon bound in a nucleus.
    bool bound_nucleus = false;

    bool offers(Method rule) const;
};

// One number of a nuclear model, for a caption: "p_F = 0.22 GeV".
struct NucleusParameter {
    const char* field;   // its name in the configuration ("p_F", "E_B", "kappa")
    const char* symbol;  // gnuplot enhanced text ("p_F", "E_B", "κ")
    double value;
    const char* unit;  // "GeV", or "" for a number
};

// What a model is, in the words of headers, titles and captions.
struct Description {
    std::string name;  // "the free nucleon", "the relativistic Fermi gas"
    // Words after a sigma or dsigma/dQ2 title ("" for the free nucleon) and
    // after a title of the muon's T and cos theta.
    std::string in_title, in_muon_title;
    // Words after the reaction of a caption (", free nucleon", " in a
    // relativistic Fermi gas, per neutron").
    std::string reaction;
    // The nucleus of a caption line (empty: none) and its parameters.
    std::string nucleus;
    std::vector<NucleusParameter> parameters;
    std::string target;  // "nucleon", "neutron", "proton"
};

// sigma at one energy by one rule: the value (nan where the rule missed its
// accuracy, with `failure` saying how, e.g. "did not reach rtol 1e-06 (GSL
// status 5)"), and the dsigma/dQ2 evaluations of an adaptive integral (0
// where a rule does not count them).
struct SigmaPoint {
    double value = 0.0;
    std::string failure;
    long calls = 0;
};

// sigma at one energy by each asked rule, and its 1-sigma error from the
// covariance of the z-expansion F_A (0 unless asked).
struct SigmaRow {
    std::vector<SigmaPoint> points;
    double error = 0.0;
};

class CrossSectionModel {
public:
    virtual ~CrossSectionModel() = default;

    // A model of its own for another thread (sigma changes state inside it).
    virtual std::unique_ptr<CrossSectionModel> copy() const = 0;

    const ModelConfig& config() const { return config_; }
    int isign() const { return config_.isign; }
    // The free nucleon of the configuration: its form factors, its
    // two-body threshold.
    virtual const Elastic& nucleon() const = 0;

    virtual Capabilities capabilities() const = 0;
    virtual Description description() const = 0;
    // The lines a header adds for the nucleus (its model and numbers, without
    // the leading '#'); none for a free nucleon.
    virtual std::vector<std::string> nucleus_lines() const { return {}; }
    // The header lines of a table of this model (without the leading '#'):
    // the configuration's, then the nucleus's.
    std::vector<std::string> describe() const;

    // --- Kinematics ----------------------------------------------------------
    // Whether anything reacts at e_nu; the words that say it does not ("is
    // not above the threshold 0.11 GeV"), empty when it does.
    virtual bool reacts(double e_nu) const = 0;
    virtual std::string below_threshold(double e_nu) const = 0;
    // The Q2 range where dsigma/dQ2 may be nonzero at e_nu, lo the end
    // nearest zero; meaningful where reacts(e_nu).
    virtual rfg::Interval q2_range(double e_nu) const = 0;
    // Whether Q2 lies in that range (reacts(e_nu) included).
    virtual bool in_q2_range(double Q2, double e_nu) const = 0;
    // The dsigma/dQ2 grid note's words around "LO to HI GeV^2".
    virtual std::string q2_range_note(const std::string& range) const = 0;

    // --- Cross-sections -----------------------------------------------------
    // dsigma/dQ2 as the model gives it (the free nucleon's marker
    // qekit::very_small outside its range); with its 1-sigma error
    // (capabilities().band; std::logic_error otherwise).
    virtual double dsigma_dQ2(double Q2, double e_nu) const = 0;
    virtual qekit::ValueError dsigma_dQ2_band(double Q2, double e_nu) const;
    // dsigma/dQ2_QE, Q2_QE reconstructed with binding E_B_reco (GeV);
    // std::runtime_error when an integral misses rtol (capabilities().q2qe;
    // std::logic_error otherwise).
    virtual double dsigma_dQ2QE(double Q2QE, double e_nu, double E_B_reco, double rtol) const;

    // sigma(e_nu) by each of `rules` (each one the model offers) to rtol for
    // the adaptive one, with its error when band; 0 where nothing reacts.
    virtual SigmaRow sigma(double e_nu, const std::vector<Method>& rules, double rtol, bool band) = 0;
    // How sigma's values are written: a rule's name in column names and
    // failures ("adaptive", "rfg"), its legend, the header notes of `rules`,
    // and the note on the evaluations counted (empty: none).
    virtual std::string sigma_rule_name(Method rule) const = 0;
    virtual std::string sigma_rule_legend(Method rule) const = 0;
    virtual std::vector<std::string> sigma_notes(const std::vector<Method>& rules, double rtol) const = 0;
    virtual std::string sigma_count_note(const std::vector<Method>& rules, long calls) const = 0;

    // In the muon's kinetic energy T and angle cos theta, at source.e_nu or
    // flux-averaged, each integral to rtol: d2sigma/dT dcos
    // (capabilities().smooth_d2sigma; std::invalid_argument otherwise),
    // dsigma/dT, dsigma/dcos.
    virtual rfg::Integral d2sigma_dTdcos(double T, double cos_theta, const MuonSource& source, double rtol) const;
    virtual rfg::Integral dsigma_dT(double T, const MuonSource& source, double rtol) const = 0;
    virtual rfg::Integral dsigma_dcos(double cos_theta, const MuonSource& source, double rtol) const = 0;

protected:
    explicit CrossSectionModel(const ModelConfig& config) : config_(config) {}
    CrossSectionModel(const CrossSectionModel&) = default;
    CrossSectionModel& operator=(const CrossSectionModel&) = delete;

private:
    ModelConfig config_;
};

// Why the model's d2sigma/dT dcos is no value ("the free nucleon's
// d2sigma/dT dcos is a delta function in T (two-body kinematics)"); empty
// when it is one.
std::string double_differential_problem(const CrossSectionModel& model);

// The header lines of models that differ only in m_A (one per mass of --ma,
// each on the model line), then the nucleus's of the first.
std::vector<std::string> header_lines(const std::vector<ModelConfig>& models);

}  // namespace compute
