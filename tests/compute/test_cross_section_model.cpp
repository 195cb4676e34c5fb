// The cross-section model interface and the registry of nuclear models: each
// model gives through the interface the doubles its direct calls give (the
// same arithmetic), refuses what its capabilities exclude, and a model
// registered here reaches the tables with no change to them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/compute/CrossSectionModel.h"
#include "qekit/compute/Integrate.h"
#include "qekit/compute/MuonTables.h"
#include "qekit/compute/NuclearModels.h"
#include "qekit/compute/Tables.h"
#include "qekit/fields/ModelRequest.h"
#include "qekit/model/Band.h"
#include "qekit/model/MuonKinematics.h"
#include "qekit/model/Rfg.h"

using namespace compute;

namespace {

ModelConfig with(const std::string& nuclear, int isign) {
    ModelConfig c;
    c.nuclear = nuclear;
    c.isign = isign;
    c.lepton = "mu";
    c.m_l = muon_mass;
    return c;
}

}  // namespace

// The free nucleon, with each nuclear correction and for both reactions:
// dsigma/dQ2, its band, the Q2 range, sigma by every rule and the muon's
// projections are Elastic's and MuonKinematics' own doubles.
TEST(CrossSectionModel, FreeNucleonGivesTheDirectCallsExactly) {
    for (const char* nuclear : {"one", "SinghD", "Gatto"})
        for (int isign : {-1, 1}) {
            ModelConfig config = with(nuclear, isign);
            config.axial = "zexp_deuterium";
            const std::string name = std::string(nuclear) + (isign < 0 ? " nu" : " nubar");
            const std::unique_ptr<CrossSectionModel> model = make_cross_section_model(config);
            Elastic direct = config.make_elastic();
            for (double e_nu : {0.4, 1.0, 3.0}) {
                const rfg::Interval r = model->q2_range(e_nu);
                EXPECT_EQ(r.lo, 0.0 - direct.q2_min(e_nu)) << name;
                EXPECT_EQ(r.hi, 0.0 - direct.q2_max(e_nu)) << name;
                for (double Q2 : {0.05, 0.3, 0.7}) {
                    EXPECT_EQ(model->dsigma_dQ2(Q2, e_nu), direct.dsigma_dq2(-Q2, isign, e_nu)) << name;
                    const qekit::ValueError band = model->dsigma_dQ2_band(Q2, e_nu);
                    const qekit::ValueError d = qekit::dsigma_dq2_band(direct, -Q2, isign, e_nu);
                    EXPECT_EQ(band.value, d.value) << name;
                    EXPECT_EQ(band.error, d.error) << name;
                }
                const SigmaRow row =
                    model->copy()->sigma(e_nu, {Method::adaptive, Method::trapezoid, Method::midpoint}, 1e-7, true);
                ASSERT_EQ(row.points.size(), 3u);
                const AdaptiveResult adaptive = sigma_adaptive(direct, isign, e_nu, 1e-7);
                EXPECT_EQ(row.points[0].value, adaptive.sigma) << name;
                EXPECT_EQ(row.points[0].calls, adaptive.calls) << name;
                long calls = 0;
                bool converged = false;
                EXPECT_EQ(row.points[1].value, sigma_trapezoid_counted(direct, isign, e_nu, calls, converged)) << name;
                EXPECT_EQ(row.points[2].value, direct.sigma_old(isign, e_nu)) << name;
                EXPECT_EQ(row.error, qekit::sigma_band(direct, isign, e_nu).error) << name;
                for (const SigmaPoint& p : row.points) EXPECT_TRUE(p.failure.empty()) << p.failure;
                MuonSource at;
                at.e_nu = e_nu;
                EXPECT_EQ(model->dsigma_dT(0.2, at, 1e-6).value, qekit::free_dsigma_dT(direct, 0.2, isign, e_nu));
                EXPECT_EQ(model->dsigma_dcos(0.7, at, 1e-6).value, qekit::free_dsigma_dcos(direct, 0.7, isign, e_nu));
            }
            // At and below the threshold nothing reacts: sigma 0 by every rule.
            const double threshold = direct.e_min();
            EXPECT_FALSE(model->reacts(threshold));
            EXPECT_TRUE(model->reacts(threshold * (1.0 + 1e-9)));
            EXPECT_EQ(model->copy()->sigma(threshold, {Method::adaptive}, 1e-6, false).points.at(0).value, 0.0);
            EXPECT_NE(model->below_threshold(threshold).find("is not above the threshold"), std::string::npos);
        }
}

// The Fermi gas: dsigma/dQ2, dsigma/dQ2_QE, sigma, its Q2 support and the
// muon's cross-sections are rfg::FermiGas's and MuonKinematics' own.
TEST(CrossSectionModel, FermiGasGivesTheDirectCallsExactly) {
    for (int isign : {-1, 1}) {
        const ModelConfig config = with("rfg", isign);
        const std::unique_ptr<CrossSectionModel> model = make_cross_section_model(config);
        const Elastic nucleon = config.make_elastic();
        const rfg::FermiGas gas(nucleon, config.gas);
        for (double e_nu : {0.5, 1.2}) {
            const rfg::Interval r = model->q2_range(e_nu), s = gas.q2_range(isign, e_nu);
            EXPECT_EQ(r.lo, s.lo);
            EXPECT_EQ(r.hi, s.hi);
            for (double Q2 : {0.1, 0.4}) {
                EXPECT_EQ(model->dsigma_dQ2(Q2, e_nu), gas.dsigma_dQ2(Q2, isign, e_nu));
                EXPECT_EQ(model->dsigma_dQ2QE(Q2, e_nu, rfg::E_B_miniboone, 1e-6),
                          gas.dsigma_dQ2QE(Q2, isign, e_nu, rfg::E_B_miniboone, 1e-6));
            }
            // A copy has a gas of its own around a nucleon of its own.
            const std::unique_ptr<CrossSectionModel> copy = model->copy();
            const SigmaRow row = copy->sigma(e_nu, {Method::adaptive}, 1e-7, false);
            EXPECT_EQ(row.points.at(0).value, gas.sigma(isign, e_nu, 1e-7).value);
            MuonSource at;
            at.e_nu = e_nu;
            EXPECT_EQ(copy->d2sigma_dTdcos(0.2, 0.8, at, 1e-6).value,
                      qekit::d2sigma_dTdcos(gas, 0.2, 0.8, isign, e_nu));
            EXPECT_EQ(model->dsigma_dT(0.2, at, 1e-6).value, qekit::dsigma_dT(gas, 0.2, isign, e_nu, 1e-6).value);
            EXPECT_EQ(model->dsigma_dcos(0.8, at, 1e-6).value, qekit::dsigma_dcos(gas, 0.8, isign, e_nu, 1e-6).value);
        }
        EXPECT_EQ(model->description().target, isign < 0 ? "neutron" : "proton");
        // Below its support (the muon's threshold and the binding) nothing reacts.
        EXPECT_FALSE(model->reacts(0.1));
        EXPECT_EQ(model->below_threshold(0.1), "is below the threshold of the Fermi gas");
        EXPECT_TRUE(model->copy()->sigma(0.1, {Method::adaptive}, 1e-6, false).points.at(0).value == 0.0);
    }
}

// What each model cannot compute it says, and refuses when asked.
TEST(CrossSectionModel, CapabilitiesRefuseWhatAModelCannotCompute) {
    const std::unique_ptr<CrossSectionModel> free = make_cross_section_model(with("one", -1));
    const std::unique_ptr<CrossSectionModel> gas = make_cross_section_model(with("rfg", -1));
    const Capabilities f = free->capabilities(), g = gas->capabilities();
    EXPECT_TRUE(f.band && f.offers(Method::trapezoid) && f.offers(Method::midpoint) && f.offers(Method::adaptive));
    EXPECT_FALSE(f.q2qe || f.smooth_d2sigma || f.bound_nucleus);
    EXPECT_TRUE(std::isinf(f.highest_energy));
    EXPECT_FALSE(g.offers(Method::trapezoid) || g.offers(Method::midpoint));
    EXPECT_TRUE(g.band && g.offers(Method::adaptive) && g.q2qe && g.smooth_d2sigma && g.bound_nucleus);
    EXPECT_EQ(g.highest_energy, 100.0);

    MuonSource at;
    EXPECT_EQ(double_differential_problem(*gas), "");
    EXPECT_EQ(double_differential_problem(*free),
              "the free nucleon's d2sigma/dT dcos is a delta function in T (two-body kinematics)");
    EXPECT_THROW(free->d2sigma_dTdcos(0.2, 0.8, at, 1e-6), std::invalid_argument);
    EXPECT_THROW(d2sigma_dtdcos_grid(with("SinghD", -1), {0.2}, {0.8}, at, 1e-6, 1), std::invalid_argument);
    EXPECT_THROW(free->dsigma_dQ2QE(0.2, 1.0, rfg::E_B_miniboone, 1e-6), std::logic_error);
    // A dipole F_A has no covariance: a band of zero width.
    EXPECT_EQ(gas->dsigma_dQ2_band(0.2, 1.0).error, 0.0);
}

// The band of a gas by differences in the z expansion's coefficients: for a
// sea of 1 MeV without binding and with equal nucleon masses it is the free
// nucleon's, which the model computes from the analytic slope d/dF_A
// (qekit::sigma_band, dsigma_dq2_band), to the gas's physical ~(p_F/M)^2.
TEST(CrossSectionModel, TheGasBandIsTheFreeNucleonsInTheLimitOfNoSea) {
    for (const bool local : {false, true}) {
        fields::ModelRequest asked;
        asked.nuclear = local ? "lfg" : "rfg";
        asked.axial = "zexp_deuterium";
        asked.E_B = 0.0;
        ModelConfig c = fields::resolve(asked);
        c.gas.M_n = c.gas.M_p = qekit::m_P;
        rfg::LocalSea dilute{{0.001, 0.0012, 0.0015}, {0.3, 0.3, 0.4}};
        if (local)
            c.gas.sea = &dilute;
        else
            c.gas.p_F = 0.001;
        const Elastic nucleon = c.make_elastic();
        for (int isign : {-1, +1})
            for (double e_nu : {0.6, 2.0}) {
                const qekit::ValueError want = qekit::sigma_band(nucleon, isign, e_nu);
                ModelConfig turned = c;
                turned.isign = isign;
                const SigmaRow row = make_cross_section_model(turned)->sigma(e_nu, {Method::adaptive}, 1e-8, true);
                ASSERT_GT(want.error, 0.0);
                EXPECT_NEAR(row.error / want.error, 1.0, 1e-4) << local << " " << isign << " " << e_nu;
                const qekit::ValueError d = qekit::dsigma_dq2_band(nucleon, -0.3, isign, e_nu);
                EXPECT_NEAR(make_cross_section_model(turned)->dsigma_dQ2_band(0.3, e_nu).error / d.error, 1.0, 1e-4);
            }
    }
}

// The registry: its names are the vocabulary of the nuclear field, each one
// builds the model it names, and an unknown or a taken name is refused.
TEST(NuclearModels, NamesResolveAndUnknownOnesAreRefused) {
    // (A test below may have added its model after these rows.)
    const std::vector<std::string> names = nuclear_model_names();
    const std::vector<std::string>& vocabulary = nuclear_names().names;
    ASSERT_GE(names.size(), vocabulary.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + vocabulary.size()), vocabulary);
    EXPECT_EQ(vocabulary, (std::vector<std::string>{"one", "SinghD", "Gatto", "rfg", "lfg", "sf"}));
    // A spectral function without its file is refused, not taken for a gas.
    EXPECT_THROW(make_cross_section_model(with("sf", -1)), std::invalid_argument);
    for (const std::string& name : vocabulary) {
        if (name == "sf") continue;
        const std::unique_ptr<CrossSectionModel> model = make_cross_section_model(with(name, -1));
        const bool gas = name == "rfg" || name == "lfg";
        EXPECT_EQ(model->config().nuclear, name);
        EXPECT_EQ(model->capabilities().bound_nucleus, gas) << name;
        EXPECT_EQ(find_nuclear_model(name)->names.front(), gas ? name : "one") << name;
    }
    EXPECT_EQ(nuclear_model_names_with([](const Capabilities& c) { return c.q2qe; }),
              (std::vector<std::string>{"rfg", "lfg", "sf"}));
    EXPECT_EQ(nuclear_model_names_with([](const Capabilities& c) { return c.band; }),
              (std::vector<std::string>{"one", "SinghD", "Gatto", "rfg", "lfg", "sf"}));
    EXPECT_EQ(find_nuclear_model("crpa"), nullptr);
    try {
        make_cross_section_model(with("crpa", -1));
        ADD_FAILURE() << "an unknown nuclear model was built";
    } catch (const std::invalid_argument& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("'crpa' is not a nuclear model; valid names: one, SinghD, Gatto, rfg, lfg, sf", 0), 0u)
            << message;
    }
    EXPECT_THROW(add_nuclear_model({{"Gatto"}, "a second Gatto", nullptr}), std::invalid_argument);
}

namespace {

// A model of closed forms, registered below: dsigma/dQ2 = c (1e-38
// cm^2/GeV^2) on 0 <= Q2 <= e_nu (GeV^2) above 0.2 GeV, so sigma = c e_nu;
// dsigma/dT = c everywhere.
class FlatModel final : public CrossSectionModel {
public:
    static constexpr double c = 2.5;
    explicit FlatModel(const ModelConfig& config) : CrossSectionModel(config), nucleon_(nucleon_of(config)) {}
    std::unique_ptr<CrossSectionModel> copy() const override { return std::make_unique<FlatModel>(*this); }
    const Elastic& nucleon() const override { return nucleon_; }
    Capabilities capabilities() const override {
        Capabilities k;
        k.sigma_rules = {Method::adaptive};
        return k;
    }
    Description description() const override {
        Description d;
        d.name = "the flat model";
        d.in_title = d.in_muon_title = " of a flat model";
        return d;
    }
    bool reacts(double e_nu) const override { return e_nu > 0.2; }
    std::string below_threshold(double e_nu) const override { return reacts(e_nu) ? "" : "is at most 0.2 GeV"; }
    rfg::Interval q2_range(double e_nu) const override { return {0.0, e_nu}; }
    bool in_q2_range(double Q2, double e_nu) const override { return reacts(e_nu) && Q2 >= 0.0 && Q2 <= e_nu; }
    std::string q2_range_note(const std::string& range) const override { return range + " (flat)"; }
    double dsigma_dQ2(double Q2, double e_nu) const override { return in_q2_range(Q2, e_nu) ? c : 0.0; }
    SigmaRow sigma(double e_nu, const std::vector<Method>& rules, double, bool) override {
        SigmaRow row;
        row.points.assign(rules.size(), SigmaPoint{reacts(e_nu) ? c * e_nu : 0.0, "", 0});
        return row;
    }
    std::string sigma_rule_name(Method) const override { return "flat"; }
    std::string sigma_rule_legend(Method) const override { return "flat"; }
    std::vector<std::string> sigma_notes(const std::vector<Method>&, double) const override { return {"flat note"}; }
    std::string sigma_count_note(const std::vector<Method>&, long) const override { return {}; }
    rfg::Integral dsigma_dT(double, const MuonSource&, double) const override { return {c, 0.0, 0}; }
    rfg::Integral dsigma_dcos(double, const MuonSource&, double) const override { return {c, 0.0, 0}; }

private:
    static Elastic nucleon_of(ModelConfig config) {
        config.nuclear = "one";
        return config.make_elastic();
    }
    Elastic nucleon_;
};

std::unique_ptr<CrossSectionModel> make_flat(const ModelConfig& config) { return std::make_unique<FlatModel>(config); }

}  // namespace

// A model registered by one row reaches the sigma, dsigma and muon tables:
// they ask the model, never its name.
TEST(NuclearModels, ARegisteredModelReachesTheTablesUnchanged) {
    if (!find_nuclear_model("flat")) add_nuclear_model({{"flat"}, "a flat dsigma/dQ2 (test)", make_flat});
    EXPECT_EQ(nuclear_model_names().back(), "flat");
    ModelConfig config = with("flat", -1);
    // Another row's model is built, not the free nucleon's: nothing else
    // decides by the name.
    SigmaRequest request;
    request.models = {config};
    request.methods = {Method::adaptive};
    request.energies = {0.1, 0.5, 2.0, 7.0};
    request.threads = 2;
    const SigmaOutcome sigma = build_sigma_table(request);
    EXPECT_EQ(sigma.table.title, "qe_tables sigma: total CCQE cross-section sigma(E) of a flat model");
    EXPECT_EQ(sigma.table.columns.at(1).name, "sigma_flat");
    ASSERT_EQ(sigma.table.rows.size(), 4u);
    for (const std::vector<double>& row : sigma.table.rows)
        EXPECT_EQ(row.at(1), row.at(0) > 0.2 ? FlatModel::c * row.at(0) : 0.0) << row.at(0);

    DsigmaRequest dsigma;
    dsigma.models = {config};
    dsigma.e_nu = 3.0;
    dsigma.points = 4;
    dsigma.spacing = Spacing::linear;
    const Table d = build_dsigma_table(dsigma);
    EXPECT_EQ(d.notes.back(), "grid: 4 Q2 values, linear, 0 to 3 GeV^2 (flat)");
    ASSERT_EQ(d.rows.size(), 4u);
    EXPECT_EQ(d.rows.back().at(0), 3.0);
    for (const std::vector<double>& row : d.rows) EXPECT_EQ(row.at(1), FlatModel::c);

    MuonSource at;
    const MuonValues t = dsigma_dt_values(config, {0.1, 0.2, 0.3}, at, 1e-6, 2);
    EXPECT_EQ(t.values, std::vector<double>(3, FlatModel::c));
    EXPECT_THROW(d2sigma_dtdcos_grid(config, {0.2}, {0.5}, at, 1e-6, 1), std::invalid_argument);
}
