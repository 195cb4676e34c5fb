// FermiGasModel.cpp: the relativistic Fermi gas as a cross-section model:
// rfg::FermiGas (Smith and Moniz, Nucl. Phys. B43 (1972) 605, with
// MiniBooNE's kappa, Phys. Rev. Lett. 100 (2008) 032301) around the free
// nucleon of the configuration with the correction "one"; per target neutron
// (proton for antineutrinos).
#include <sstream>

#include "qekit/compute/CrossSectionModel.h"
#include "qekit/compute/Tables.h"
#include "qekit/compute/Validate.h"

namespace compute {

namespace {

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
        c.sigma_rules = {Method::adaptive};
        c.q2qe = true;
        c.smooth_d2sigma = true;
        c.highest_energy = highest_fermi_gas_energy;
        c.bound_nucleus = true;
        return c;
    }

    Description description() const override {
        const rfg::Parameters& p = config().gas;
        Description d;
        d.name = "the relativistic Fermi gas";
        d.in_title = d.in_muon_title = " in a relativistic Fermi gas";
        d.target = isign() < 0 ? "neutron" : "proton";
        d.reaction = " in a relativistic Fermi gas, per " + d.target;
        d.nucleus = "relativistic Fermi gas";
        d.parameters = {{"p_F", "p_F", p.p_F, "GeV"}, {"E_B", "E_B", p.E_B, "GeV"}, {"kappa", "κ", p.kappa, ""}};
        return d;
    }

    // The gas's line of a header: its numbers and its Pauli bound.
    std::vector<std::string> nucleus_lines() const override {
        const rfg::Parameters& p = config().gas;
        std::ostringstream line;
        line.precision(10);
        line << "nuclear model: relativistic Fermi gas (Smith-Moniz), p_F " << p.p_F << " GeV, E_B " << p.E_B
             << " GeV, kappa " << p.kappa << " (Pauli bound E >= kappa (E'_F - omega + E_B)), lab-frame flux factor "
             << "1/E; per target " << (isign() < 0 ? "neutron" : "proton");
        return {line.str()};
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
    double dsigma_dQ2QE(double Q2QE, double e_nu, double E_B_reco, double rtol) const override {
        return gas_.dsigma_dQ2QE(Q2QE, isign(), e_nu, E_B_reco, rtol);
    }

    // Adaptive in Q2 (GSL QAG 21) between the kinks of dsigma/dQ2; the
    // gas's one rule whatever is asked.
    SigmaRow sigma(double e_nu, const std::vector<Method>& rules, double rtol, bool) override {
        SigmaRow row;
        row.points.resize(rules.size());
        for (SigmaPoint& p : row.points) {
            const rfg::Integral s = gas_.sigma(isign(), e_nu, rtol);
            p.value = s.value;
            if (s.status == 0) continue;
            p.failure = "did not reach rtol " + format_number(rtol) + " (GSL status " + std::to_string(s.status) + ")";
            p.value = std::nan("");
        }
        return row;
    }
    std::string sigma_rule_name(Method) const override { return "rfg"; }
    std::string sigma_rule_legend(Method) const override { return "Fermi gas"; }
    std::vector<std::string> sigma_notes(const std::vector<Method>&, double rtol) const override {
        return {
            "rfg: GSL QAG (21-point Gauss-Kronrod) in Q2 between the kinks of dsigma/dQ2, 24-point Gauss-Legendre "
            "in omega per smooth piece, the E integral exact; rtol " +
                format_number(rtol),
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
    Elastic nucleon_;
    rfg::FermiGas gas_;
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

std::unique_ptr<CrossSectionModel> make_fermi_gas_model(const ModelConfig& config) {
    return std::make_unique<FermiGasModel>(config);
}

}  // namespace compute
