// Model.h: one model with every field's value, as a face resolved it from a
// ModelRequest (ModelRequest.h): what Elastic and the Fermi gas are built from,
// and the header lines that say what it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qekit/fields/Field.h"
#include "qekit/fields/Preset.h"
#include "qekit/model/Elastic.h"
#include "qekit/model/Rfg.h"
#include "qekit/model/ZExpansion.h"

namespace fields {

// The nucleus of a Fermi gas when none is named: carbon, as MiniBooNE's gas.
inline constexpr const char* default_target = "C12";

// The fields of Elastic plus the neutrino/antineutrino choice.  The defaults
// are the testkit configuration, the preset "original"; a face resolves its
// model from a preset through fields::resolve (ModelRequest.h).  nuclear "rfg" is
// the relativistic Fermi gas (per target neutron, proton for antineutrinos)
// with p_F, E_B, kappa; its nucleon is the Elastic of the other fields with
// the correction "one".
struct Model {
    std::string preset = original_preset.name;  // the preset the fields not given came from
    std::string nuclear = original_preset.nuclear;
    std::string gep = original_preset.gep;
    std::string gen = original_preset.gen;
    std::string gmp = original_preset.gmp;
    std::string gmn = original_preset.gmn;
    double m_A = original_preset.m_A;  // GeV
    double g_A = original_preset.g_A;  // F_A(0)
    double m_l = 0.0;                  // GeV: the original preset's massless lepton
    double g_P_fact = original_preset.g_P;
    std::string lepton = original_preset.lepton;  // "e", "mu", "tau", or empty for a mass given as such
    int isign = -1;                               // -1 neutrino, +1 antineutrino
    std::string axial = original_preset.axial;    // axial form factor (Elastic::set_axial)
    double V_ud = original_preset.V_ud;           // |V_ud|; 0 keeps the original factor 0.9737 on G_F^2
    rfg::Parameters gas = original_preset.gas;    // p_F, E_B, kappa of nuclear "rfg" (carbon)
    // The nucleus of the Fermi gases (nucleus::find_target): its numbers are
    // the defaults of gas, its density the local gas's sea.
    std::string target = default_target;
    // The gases' cross-sections per target nucleon (neutron for neutrinos,
    // proton for antineutrinos; of a compound, its free protons counted),
    // per nucleus, or per molecule of a compound.
    std::string per = "nucleon";
    // The spectral function of nuclear "sf": its file as named, and the
    // grid's one-line summary (its size and the nucleons it sums to).
    std::string sf, sf_summary;
    // The general z expansion of axial "zexp": its shape and its free
    // coefficients a_1..a_N (N = zexp.free_count()); no covariance.
    qekit::ZExpansionShape zexp = original_preset.zexp;
    std::vector<double> zexp_a;
    // The covariance of zexp_a (N x N row by row; empty: none, no band), and
    // the fit's JSON file the expansion was read from (empty: given as
    // coefficients).
    std::vector<double> zexp_cov;
    std::string axial_source;

    // A nucleus of the Fermi gas's machinery: the global ("rfg") or local
    // ("lfg") gas, or a spectral function ("sf").
    bool fermi_gas() const { return nuclear == "rfg" || nuclear == "lfg" || nuclear == "sf"; }
    bool local_gas() const { return nuclear == "lfg"; }
    bool spectral() const { return nuclear == "sf"; }
    bool general_zexp() const { return axial == "zexp"; }

    Elastic make_elastic() const;

    // The first field whose value is refused (a name outside its vocabulary,
    // a number outside its range, a lepton whose mass is not m_l), or
    // nothing: the one check of a model, whichever face built it.
    std::optional<Problem> validate() const;

    // Header lines describing the model (without the leading '#'): the
    // nucleon, the lepton, the axial form factor and the coupling; the
    // nucleus of a nuclear model adds its own (compute/CrossSectionModel.h).
    std::vector<std::string> describe() const;
};

// The header lines of models that differ only in m_A (one per axial mass):
// the first model's, with every m_A on its model line.
std::vector<std::string> describe(const std::vector<Model>& models);

// Who the charged lepton is, for a header: "the muon", "a massless lepton",
// "a lepton of mass 0.2 GeV".
std::string lepton_words(const Model& model);

}  // namespace fields
