// FermiGasModel.cpp: the relativistic Fermi gas as a cross-section model:
// rfg::FermiGas (Smith and Moniz, Nucl. Phys. B43 (1972) 605, with
// MiniBooNE's kappa, Phys. Rev. Lett. 100 (2008) 032301) around the free
// nucleon of the configuration with the correction "one"; per target neutron
// (proton for antineutrinos).
#include <cmath>
#include <functional>
#include <sstream>

#include "qekit/compute/CrossSectionModel.h"
#include "qekit/compute/Tables.h"
#include "qekit/compute/Validate.h"
#include "qekit/model/LocalSeas.h"
#include "qekit/model/Nucleus.h"
#include "qekit/numerics/GaussRule.h"

namespace compute {

namespace {

// The nodes of sigma's rule over a local gas's sea (sigma_with); none for a
// global gas.
constexpr int sea_sigma_nodes = 4;
qekit::numerics::GaussRule sea_rule(const rfg::Parameters& p) {
    if (!p.sea) return {};
    return qekit::numerics::gauss_rule_of_measure(p.sea->k, p.sea->share, sea_sigma_nodes);
}

class FermiGasModel final : public CrossSectionModel {
public:
    explicit FermiGasModel(const ModelConfig& config)
        : CrossSectionModel(config), nucleon_(config.make_elastic()), gas_(nucleon_, config.gas) {}
    // The gas points at its own nucleon, never at the one copied from.
    FermiGasModel(const FermiGasModel& other)
        : CrossSectionModel(other), nucleon_(other.nucleon_), gas_(nucleon_, other.gas_.parameters()) {}

    std::unique_ptr<CrossSectionModel> copy() const override { return std::make_unique<FermiGasModel>(*this); }
    const Elastic& nucleon() const override { return nucleon_; }

    Capabilities capabilities() const override {
        Capabilities c;
        c.band = true;
        c.sigma_rules = {Method::adaptive};
        c.q2qe = true;
        c.smooth_d2sigma = true;
        c.highest_energy = highest_fermi_gas_energy;
        c.bound_nucleus = true;
        return c;
    }

    Description description() const override {
        const rfg::Parameters& p = config().gas;
        const bool local = config().local_gas(), spectral = config().spectral();
        const std::string gas = local ? "local Fermi gas" : spectral ? "spectral function" : "relativistic Fermi gas";
        const std::string in = spectral ? " with a " : " in a ";
        Description d;
        d.name = "the " + gas;
        d.in_title = d.in_muon_title = in + gas;
        d.target = isign() < 0 ? "neutron" : "proton";
        // Carbon, the gas's nucleus unless another is named, goes unnamed.
        const std::string of = named_target() ? std::string(" of ") + target().name : "";
        d.in_title += of;
        d.in_muon_title += of;
        d.reaction = in + gas + of + ", per " + d.target;
        d.nucleus = gas + (named_target() ? std::string(" of ") + target().symbol : "");
        if (!local) d.parameters.push_back({"p_F", "p_F", p.p_F, "GeV"});
        if (!spectral) d.parameters.push_back({"E_B", "E_B", p.E_B, "GeV"});
        d.parameters.push_back({"kappa", "κ", p.kappa, ""});
        if (p.tem.on()) {
            d.parameters.push_back({"tem_A", "A_{TE}", p.tem.A, "GeV^{-2}"});
            d.parameters.push_back({"tem_B", "B_{TE}", p.tem.B, "GeV^2"});
        }
        return d;
    }

    // The gas's lines of a header: its numbers and its Pauli bound, the
    // target when one is named, the enhancement when on.
    std::vector<std::string> nucleus_lines() const override {
        const rfg::Parameters& p = config().gas;
        const nucleus::Target& t = target();
        std::ostringstream line;
        line.precision(10);
        const char* per = isign() < 0 ? "neutron" : "proton";
        if (config().spectral()) {
            line << "nuclear model: impulse approximation with the hole spectral function of " << config().sf << " ("
                 << config().sf_summary
                 << "; renormalised to one nucleon); a nucleon of removal energy E enters as a Fermi gas's of "
                    "E_B = E: bound four-momentum (sqrt(p^2 + M^2) - E, p), the free tensor, the outgoing nucleon "
                    "on shell; Pauli bound E >= kappa (E'_F - omega + E) with the outgoing species' p_F "
                 << gas_.final_fermi_momentum(isign()) << " GeV, kappa " << p.kappa
                 << "; lab-frame flux factor 1/E; per target " << per;
        } else if (config().local_gas()) {
            line << "nuclear model: local Fermi gas of " << t.name << " (Z " << t.Z << ", N " << t.N
                 << "): at each radius the Fermi momenta (3 pi^2 rho_p,n)^(1/3) of " << t.density.source
                 << ", a charge density taken as the nucleons' point density, normalised to Z protons and N "
                    "neutrons; largest local Fermi momentum "
                 << gas_.fermi_momentum(isign()) << " GeV of the struck nucleon; E_B " << p.E_B
                 << " GeV everywhere, kappa " << p.kappa
                 << " (Pauli bound E >= kappa (E'_F(r) - omega + E_B) with the outgoing nucleon's local Fermi "
                    "energy), lab-frame flux factor 1/E; per target "
                 << per;
        } else {
            line << "nuclear model: relativistic Fermi gas (Smith-Moniz), p_F " << p.p_F << " GeV";
            if (p.neutron_share != 0.5)
                line << " (neutrons " << rfg::species_fermi_momentum(p.p_F, p.neutron_share, true) << ", protons "
                     << rfg::species_fermi_momentum(p.p_F, p.neutron_share, false) << " GeV)";
            line << ", E_B " << p.E_B << " GeV, kappa " << p.kappa
                 << " (Pauli bound E >= kappa (E'_F - omega + E_B)), lab-frame flux factor "
                 << "1/E; per target " << per;
        }
        std::vector<std::string> lines{line.str()};
        if (named_target() && !config().local_gas() && !config().spectral()) {
            std::ostringstream words;
            words << "target " << t.name << " (Z " << t.Z << ", N " << t.N << "): p_F and E_B by default from "
                  << t.gas_source;
            lines.push_back(words.str());
        }
        if (p.tem.on()) {
            std::ostringstream words;
            words.precision(10);
            words << "transverse enhancement of the bound nucleons: G_M^p,n x sqrt(1 + A Q2 exp(-Q2/B)), A " << p.tem.A
                  << " GeV^-2, B " << p.tem.B << " GeV^2 (Bodek, Budd, Christy, Eur. Phys. J. C 71 (2011) 1726)";
            lines.push_back(words.str());
        }
        return lines;
    }

    bool reacts(double e_nu) const override { return !gas_.q2_range(isign(), e_nu).empty(); }
    std::string below_threshold(double e_nu) const override {
        return reacts(e_nu) ? std::string() : "is below the threshold of the Fermi gas";
    }
    rfg::Interval q2_range(double e_nu) const override { return gas_.q2_range(isign(), e_nu); }
    bool in_q2_range(double Q2, double e_nu) const override {
        const rfg::Interval r = q2_range(e_nu);
        return !r.empty() && Q2 >= r.lo && Q2 <= r.hi;
    }
    std::string q2_range_note(const std::string& range) const override { return range + " (where the gas can react)"; }

    double dsigma_dQ2(double Q2, double e_nu) const override { return gas_.dsigma_dQ2(Q2, isign(), e_nu); }
    qekit::ValueError dsigma_dQ2_band(double Q2, double e_nu) const override {
        return {dsigma_dQ2(Q2, e_nu), band([&](const Elastic& n) {
                    return rfg::FermiGas(n, gas_.parameters()).dsigma_dQ2(Q2, isign(), e_nu);
                })};
    }
    double dsigma_dQ2QE(double Q2QE, double e_nu, double E_B_reco, double rtol) const override {
        return gas_.dsigma_dQ2QE(Q2QE, isign(), e_nu, E_B_reco, rtol);
    }

    // Adaptive in Q2 (GSL QAG 21) between the kinks of dsigma/dQ2; the
    // gas's one rule whatever is asked.
    SigmaRow sigma(double e_nu, const std::vector<Method>& rules, double rtol, bool with_band) override {
        SigmaRow row;
        row.points.resize(rules.size());
        for (SigmaPoint& p : row.points) {
            const rfg::Integral s = sigma_with(nucleon_, e_nu, rtol);
            p.value = s.value;
            if (s.status == 0) continue;
            p.failure = "did not reach rtol " + format_number(rtol) + " (GSL status " + std::to_string(s.status) + ")";
            p.value = std::nan("");
        }
        if (with_band) row.error = band([&](const Elastic& n) { return sigma_with(n, e_nu, rtol).value; });
        return row;
    }
    std::string sigma_rule_name(Method) const override {
        return config().local_gas() ? "lfg" : config().spectral() ? "sf" : "rfg";
    }
    std::string sigma_rule_legend(Method) const override {
        return config().local_gas() ? "local Fermi gas" : config().spectral() ? "spectral function" : "Fermi gas";
    }
    std::vector<std::string> sigma_notes(const std::vector<Method>&, double rtol) const override {
        const bool local = config().local_gas();
        return {sigma_rule_name(Method::adaptive) +
                    ": GSL QAG (21-point Gauss-Kronrod) in Q2 between the kinks of dsigma/dQ2, 24-point Gauss-Legendre "
                    "in omega per smooth piece, the E integral exact; rtol " +
                    format_number(rtol) +
                    (local ? "; of the local gas, the global gases at the 4 nodes of the Gauss rule of its sea's "
                             "measure in k (within 6e-7 of the average over all its nodes)"
                           : ""),
                "sigma is 0 where no nucleon of the Fermi sea can react"};
    }
    std::string sigma_count_note(const std::vector<Method>&, long) const override { return {}; }

    rfg::Integral d2sigma_dTdcos(double T, double cos_theta, const MuonSource& source, double rtol) const override {
        if (source.flux_averaged())
            return qekit::flux_averaged_d2sigma_dTdcos(gas_, source.flux, source.e_max, T, cos_theta, isign(), rtol);
        return {qekit::d2sigma_dTdcos(gas_, T, cos_theta, isign(), source.e_nu), 0.0, 0};
    }
    rfg::Integral dsigma_dT(double T, const MuonSource& source, double rtol) const override;
    rfg::Integral dsigma_dcos(double cos_theta, const MuonSource& source, double rtol) const override;

private:
    // The 1-sigma error of a cross-section of the gas from the covariance C
    // of the z expansion's free coefficients a (0 without one): linear
    // propagation, sqrt(g^T C g) with g = d(value)/da.  The cross-section is
    // quadratic in F_A, and F_A linear in a, so the central difference over
    // +-1 standard deviation of each a_k is its exact derivative (up to the
    // integrals' own rounding).
    double band(const std::function<double(const Elastic&)>& value) const {
        const qekit::ZExpansion* z = nucleon_.axial_expansion();
        if (!z || !z->has_covariance()) return 0.0;
        const std::vector<double>& a = z->free();
        const std::size_t n = a.size();
        std::vector<double> g(n, 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            const double step = std::sqrt(z->covariance()[k * n + k]);
            if (!(step > 0.0)) continue;
            double at[2];
            for (int side = 0; side < 2; ++side) {
                std::vector<double> shifted = a;
                shifted[k] += side ? step : -step;
                Elastic nucleon = nucleon_;
                nucleon.set_axial(qekit::ZExpansion(z->shape(), shifted, z->g_A()), nucleon_.ret_axial());
                at[side] = value(nucleon);
            }
            g[k] = (at[1] - at[0]) / (2.0 * step);
        }
        return z->propagate(g);
    }

    // sigma of the gas with `nucleon`.  A local gas's is the average of the
    // global gases at its sea's nodes (RfgLocalSea.cpp), and sigma of a
    // global gas is smooth in its Fermi momentum: the n-point Gauss rule of
    // the sea's measure in k (numerics/GaussRule.h) sums n global gases,
    // each to rtol.  Measured against the sum over all of a sea's 3200 nodes
    // (C12 and Pb208, 0.3-3 GeV): 2 nodes 2e-4, 3 nodes 2e-5, 4 nodes within
    // 6e-7, 5 and 6 within the nodes' own rtol; the integral over Q2 and
    // omega of the sea's own d2sigma agrees to 5e-6 at 0.3 GeV, 1e-7 above,
    // at four times the cost.
    rfg::Integral sigma_with(const Elastic& nucleon, double e_nu, double rtol) const {
        if (sea_rule_.x.empty()) {
            if (&nucleon == &nucleon_) return gas_.sigma(isign(), e_nu, rtol);
            return rfg::FermiGas(nucleon, gas_.parameters()).sigma(isign(), e_nu, rtol);
        }
        rfg::Integral total;
        for (std::size_t j = 0; j < sea_rule_.x.size(); ++j) {
            rfg::Parameters node = gas_.parameters();
            node.sea = nullptr;
            node.p_F = sea_rule_.x[j];
            const rfg::Integral s = rfg::FermiGas(nucleon, node).sigma(isign(), e_nu, rtol);
            total.value += sea_rule_.w[j] * s.value;
            total.abserr += sea_rule_.w[j] * s.abserr;
            if (total.status == 0) total.status = s.status;
        }
        return total;
    }

    const nucleus::Target& target() const { return *nucleus::find_target(config().target); }
    // Whether the nucleus is named: another than carbon, or the local gas,
    // whose density is the target's.
    bool named_target() const { return config().target != fields::default_target || config().local_gas(); }

    Elastic nucleon_;
    rfg::FermiGas gas_;
    qekit::numerics::GaussRule sea_rule_ = sea_rule(gas_.parameters());
};

// Flux averages: fixed Gauss-Legendre rules, the energy outside, on pieces
// cut where the layout of the allowed region changes (MuonGasProjections.cpp).
rfg::Integral FermiGasModel::dsigma_dT(double T, const MuonSource& source, double rtol) const {
    const int s = isign();
    if (!source.flux_averaged()) return qekit::dsigma_dT(gas_, T, s, source.e_nu, rtol);
    return qekit::flux_averaged_dsigma_dT(gas_, source.flux, source.e_max, T, s, rtol);
}

rfg::Integral FermiGasModel::dsigma_dcos(double cos_theta, const MuonSource& source, double rtol) const {
    const int s = isign();
    if (!source.flux_averaged()) return qekit::dsigma_dcos(gas_, cos_theta, s, source.e_nu, rtol);
    return qekit::flux_averaged_dsigma_dcos(gas_, source.flux, source.e_max, cos_theta, s, rtol);
}

}  // namespace

// A local gas's sea is its target's, whoever built the configuration; a
// spectral function is its file's.
std::unique_ptr<CrossSectionModel> make_fermi_gas_model(const ModelConfig& config) {
    if (config.spectral() && !config.gas.spectral)
        throw std::invalid_argument("the spectral function needs its grid file (nothing was read)");
    if (!config.local_gas() || config.gas.sea) return std::make_unique<FermiGasModel>(config);
    const nucleus::Target* target = nucleus::find_target(config.target);
    if (!target) throw std::invalid_argument("'" + config.target + "' is not a target nucleus");
    ModelConfig local = config;
    local.gas.sea = &nucleus::local_sea(*target);
    return std::make_unique<FermiGasModel>(local);
}

}  // namespace compute
