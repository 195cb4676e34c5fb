#include "qekit/confront/Datasets.h"

#include <limits>
#include <stdexcept>

namespace confront {

namespace {

// Columns of the data files (see each file's header).
const BinnedLayout event_counts{3, 2, {}};        // Q2_low Q2_high events
const BinnedLayout value_and_error{4, 2, {3}};    // Q2_low Q2_high value error
const BinnedLayout value_stat_sys{6, 3, {4, 5}};  // Q2_low Q2_high centre value stat sys
const BinnedLayout muon_cell{6, 4, {5}};          // cos_low cos_high T_low T_high value error (read_cells)

// MiniBooNE integrates its double-differential tables over the flux up to
// this neutrino energy (the analyses' E_nu range), GeV.
constexpr double miniboone_e_nu_max = 3.0;

std::vector<DatasetInfo> make_table() {
    std::vector<DatasetInfo> t;
    // Argonne 12-ft deuterium bubble chamber: raw event counts, flux content per 0.1 GeV bin.
    t.push_back({"anl1982", "ANL 12-ft bubble chamber, nu_mu d -> mu- p p_s, events in Q2",
                 "K.L. Miller et al., Phys. Rev. D 26, 537 (1982)", "anl1982_d2_ccqe_q2_events.txt",
                 "anl_numu_flux.txt", "", event_counts, 1.0, 1.0, FluxForm::content_per_bin, Observable::event_rate,
                 Comparison::poisson_shape, 0.0, -1, "neutron in deuterium", "SinghD", MuonCuts{},
                 "M_A = 1.00 +- 0.05 GeV (dipole)", BinVariable::Q2});
    // BNL 7-ft deuterium bubble chamber: raw event counts, flux content per unequal bin.
    t.push_back({"bnl1981", "BNL 7-ft bubble chamber, nu_mu d -> mu- p p_s, events in Q2",
                 "N.J. Baker et al., Phys. Rev. D 23, 2499 (1981)", "bnl1981_d2_ccqe_q2_events.txt",
                 "bnl_numu_flux.txt", "", event_counts, 1.0, 1.0, FluxForm::content_per_bin, Observable::event_rate,
                 Comparison::poisson_shape, 0.0, -1, "neutron in deuterium", "SinghD", MuonCuts{},
                 "M_A = 1.07 +- 0.06 GeV (dipole)", BinVariable::Q2});
    // Fermilab 15-ft deuterium bubble chamber, wide-band beam: raw event counts; the flux is a
    // density per GeV on bins of unequal width (8.95-198 GeV).  Neither file states a fitted m_A.
    t.push_back({"fnal1983", "FNAL 15-ft bubble chamber, nu_mu d -> mu- p p_s, events in Q2",
                 "T. Kitagaki et al., Phys. Rev. D 28, 436 (1983)", "fnal1983_d2_ccqe_q2_events.txt",
                 "fnal_numu_flux.txt", "", event_counts, 1.0, 1.0, FluxForm::density_per_bin, Observable::event_rate,
                 Comparison::poisson_shape, 0.0, -1, "neutron in deuterium", "SinghD", MuonCuts{}, "none stated",
                 BinVariable::Q2});
    t.back().notes = {
        "the lowest bin (0.05-0.15 GeV^2) is suppressed by deuteron effects and by scanning losses of short "
        "proton tracks",
        "the last bin (2.95-3.00 GeV^2, 4 events, more than its neighbours) may collect the digitised tail above "
        "2.95 GeV^2"};
    // MiniBooNE: dsigma/dQ2_QE in cm^2/GeV^2 per neutron (x 1e38 -> 1e-38 cm^2/GeV^2), shape error
    // per bin and 10.7% normalisation; flux in nu/cm^2/POT per 50 MeV bin.
    t.push_back({"miniboone2010", "MiniBooNE, nu_mu CCQE on CH2, flux-averaged dsigma/dQ2_QE per neutron",
                 "A.A. Aguilar-Arevalo et al., Phys. Rev. D 81, 092005 (2010)",
                 "miniboone2010_numu_ccqe_dsigma_dq2.txt", "miniboone_numu_flux.txt", "", value_and_error, 1e38, 1.0,
                 FluxForm::content_per_bin, Observable::flux_averaged, Comparison::diagonal_with_pull, 0.107, -1,
                 "neutron in carbon", "one", MuonCuts{}, "M_A = 1.35 +- 0.17 GeV (relativistic Fermi gas, carbon)",
                 BinVariable::Q2QE});
    // MINERvA hydrogen: dsigma/dQ2 in 1e-38 cm^2/GeV^2 per proton, covariance in
    // (1e-40 cm^2/GeV^2)^2 (x 1e-4 -> (1e-38 cm^2/GeV^2)^2); digitised flux density per GeV (points).
    t.push_back({"minerva2023", "MINERvA, anti-nu_mu p -> mu+ n on hydrogen, flux-averaged dsigma/dQ2 per proton",
                 "T. Cai et al. (MINERvA), Nature 614, 48 (2023)", "minerva2023_numubar_h_dsigma_dq2.txt",
                 "minerva_me_rhc_numubar_flux_digitized.txt", "minerva2023_numubar_h_cov.txt", value_stat_sys, 1.0,
                 1e-4, FluxForm::density_points, Observable::flux_averaged, Comparison::covariance, 0.0, +1,
                 "free proton (hydrogen)", "one", MuonCuts{true, 20.0, 1.5, 20.0},
                 "r_A = 0.73 +- 0.17 fm (z expansion)", BinVariable::Q2});
    // MiniBooNE d2sigma/dT_mu dcos(theta_mu) per neutron of carbon, 137 cells: values in
    // 1e-41 cm^2/GeV (x 1e-3 -> 1e-38 cm^2/GeV), shape errors in 1e-42 cm^2/GeV (x 1e-4), 10.7%
    // normalisation; the neutrino-mode flux in nu/cm^2/POT per 50 MeV bin.
    t.push_back(
        {"miniboone2010_2d", "MiniBooNE, nu_mu CCQE on CH2, flux-averaged d2sigma/dT_mu dcos(theta_mu) per neutron",
         "A.A. Aguilar-Arevalo et al., Phys. Rev. D 81, 092005 (2010)", "miniboone2010_numu_ccqe_d2sigma_dtdcos.txt",
         "miniboone_numu_flux.txt", "", muon_cell, 1e-3, 1.0, FluxForm::content_per_bin, Observable::flux_averaged,
         Comparison::diagonal_with_pull, 0.107, -1, "neutron in carbon", "one", MuonCuts{},
         "the paper's tuned relativistic Fermi gas (M_A = 1.35 GeV, kappa = 1.007) describes the shape",
         BinVariable::muon_cells});
    t.back().error_scale = 1e-4;
    t.back().e_nu_max = miniboone_e_nu_max;
    // MiniBooNE anti-nu_mu d2sigma/dT_mu dcos(theta_mu) per proton of CH2 (6 bound in carbon, 2 free),
    // 78 cells: values and shape errors in 1e-41 cm^2/GeV (x 1e-3), 13.0% normalisation; the
    // antineutrino-mode flux per 50 MeV bin, its anti-nu_mu column (the wrong-sign nu_mu one unused).
    t.push_back({"miniboone2013_2d",
                 "MiniBooNE, anti-nu_mu CCQE on CH2, flux-averaged d2sigma/dT_mu dcos(theta_mu) per proton",
                 "A.A. Aguilar-Arevalo et al., Phys. Rev. D 88, 032001 (2013)",
                 "miniboone2013_numubar_ccqe_d2sigma_dtdcos.txt", "miniboone_numubar_flux.txt", "", muon_cell, 1e-3,
                 1.0, FluxForm::content_per_bin_and_other, Observable::flux_averaged, Comparison::diagonal_with_pull,
                 0.130, +1, "proton of CH2 (6 bound in carbon, 2 free in hydrogen)", "one", MuonCuts{}, "none stated",
                 BinVariable::muon_cells});
    t.back().error_scale = 1e-3;
    t.back().e_nu_max = miniboone_e_nu_max;
    return t;
}

}  // namespace

const std::vector<DatasetInfo>& datasets() {
    static const std::vector<DatasetInfo> table = make_table();
    return table;
}

DatasetPlotInfo plot_info(const DatasetInfo& info) {
    // The values of `published` above, as numbers.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (info.name == "anl1982") return {"ANL 1982: ν_μ d → μ^- p p_s", 1.00, 0.05};
    if (info.name == "bnl1981") return {"BNL 1981: ν_μ d → μ^- p p_s", 1.07, 0.06};
    if (info.name == "fnal1983") return {"FNAL 1983: ν_μ d → μ^- p p_s", none, none};
    if (info.name == "miniboone2010")
        return {"MiniBooNE 2010: ν_μ CCQE on CH_2, flux-averaged, per neutron", 1.35, 0.17};
    if (info.name == "miniboone2010_2d")
        return {"MiniBooNE 2010: ν_μ CCQE on CH_2, flux-averaged d^2σ/dT_μ dcosθ_μ, per neutron", none, none};
    if (info.name == "miniboone2013_2d")
        return {"MiniBooNE 2013: ν̄_μ CCQE on CH_2, flux-averaged d^2σ/dT_μ dcosθ_μ, per proton", none, none};
    // MINERvA publishes the axial radius of a z expansion, no axial mass.
    if (info.name == "minerva2023")
        return {"MINERvA 2023: ν̄_μ p → μ^+ n on hydrogen, flux-averaged, per proton", none, none};
    return {info.name, none, none};
}

const DatasetInfo* find_dataset(const std::string& name) {
    for (const DatasetInfo& d : datasets())
        if (d.name == name) return &d;
    return nullptr;
}

const std::vector<FormFactorDatasetInfo>& form_factor_datasets() {
    static const std::vector<FormFactorDatasetInfo> table{
        {"lattice2026", "F_A/g_A of the lattice-QCD average at Q2 = 0.25 and 1 GeV^2 with their covariance (derived)",
         "A. S. Meyer, arXiv:2601.02676 (2026), Table I, eqs. (53)-(55)", "lattice2026_fa_over_ga.txt",
         "a1, a2 = -1.70104640, 0.26324902 (F_A(0) > 0; k_max 6, t0 -0.5, t_cut 0.161604 GeV^2)"},
    };
    return table;
}

const FormFactorDatasetInfo* find_form_factor_dataset(const std::string& name) {
    for (const FormFactorDatasetInfo& d : form_factor_datasets())
        if (d.name == name) return &d;
    return nullptr;
}

std::string dataset_folder(const FormFactorDatasetInfo& info) { return "data/lattice/" + info.name; }

std::string dataset_names() {
    std::string s;
    for (const DatasetInfo& d : datasets()) s += (s.empty() ? "" : ", ") + d.name;
    for (const FormFactorDatasetInfo& d : form_factor_datasets()) s += (s.empty() ? "" : ", ") + d.name;
    return s;
}

std::string dataset_folder(const DatasetInfo& info) { return "data/neutrino/" + info.name; }

Dataset load_dataset(const DatasetInfo& info, const std::string& directory) {
    const std::string dir = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    Dataset d;
    d.info = &info;
    if (info.variable == BinVariable::muon_cells)
        d.cells = read_cells_file(dir + info.data_file, info.value_scale, info.error_scale);
    else
        d.data = read_binned_file(dir + info.data_file, info.layout, info.value_scale);
    d.flux = read_flux_file(dir + info.flux_file, info.flux_form);
    if (!info.covariance_file.empty()) {
        // Its size from its own rows: when it differs from the bins, either
        // file may be the one cut short, and the message names both.
        d.covariance = read_covariance_file(dir + info.covariance_file, 0, info.covariance_scale);
        if (d.covariance.n != d.data.size())
            throw ReadError(dir + info.data_file + ": " + std::to_string(d.data.size()) + " bins, but its covariance " +
                            dir + info.covariance_file + " is " + std::to_string(d.covariance.n) + " x " +
                            std::to_string(d.covariance.n) + ": one of the two files is cut short or has extra rows");
    }
    return d;
}

Dataset fit_selection(const Dataset& dataset, double q2_lo, double q2_hi, double q2_all) {
    if (dataset.info->variable != BinVariable::muon_cells) return restrict_q2(dataset, q2_lo, q2_hi);
    if (q2_lo > 0.0 || q2_hi < q2_all)
        throw std::invalid_argument("q2min/q2max do not apply to " + dataset.info->name +
                                    ": a table in T_mu and cos(theta_mu) has no Q2 bins to select");
    return dataset;
}

Dataset restrict_q2(const Dataset& dataset, double q2_lo, double q2_hi) {
    if (dataset.info->variable == BinVariable::muon_cells)
        throw std::invalid_argument(dataset.info->name +
                                    ": a table in T_mu and cos(theta_mu); it has no Q2 bins to load or restrict");
    Dataset d;
    d.info = dataset.info;
    d.flux = dataset.flux;
    std::vector<std::size_t> kept;
    const Binned& b = dataset.data;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!(b.lo[i] >= q2_lo && b.hi[i] <= q2_hi)) continue;
        kept.push_back(i);
        d.data.lo.push_back(b.lo[i]);
        d.data.hi.push_back(b.hi[i]);
        d.data.value.push_back(b.value[i]);
        if (!b.error.empty()) d.data.error.push_back(b.error[i]);
    }
    if (dataset.covariance.n > 0) {
        d.covariance.n = kept.size();
        for (std::size_t i : kept)
            for (std::size_t j : kept) d.covariance.a.push_back(dataset.covariance(i, j));
    }
    return d;
}

}  // namespace confront
