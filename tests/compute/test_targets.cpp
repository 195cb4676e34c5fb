// Cross-sections per nucleus and per molecule of a compound against the
// per-nucleon gas and the free nucleon computed directly: the counts of
// targets.md (the data's, section 0: CH2 6 n, 6 + 2 p; H2O 8 n, 8 + 2 p) and
// Z, N of each nucleus.
#include <gtest/gtest.h>

#include <memory>

#include "qekit/compute/CrossSectionModel.h"
#include "qekit/compute/Integrate.h"
#include "qekit/compute/NuclearModels.h"
#include "qekit/fields/ModelRequest.h"
#include "qekit/model/LocalSeas.h"
#include "qekit/model/Nucleus.h"
#include "qekit/model/Rfg.h"

namespace compute {
namespace {

ModelConfig asked(const char* nuclear, const char* target, const char* per, bool antineutrino) {
    fields::ModelRequest r;
    r.nuclear = nuclear;
    r.target = target;
    r.per = per;
    r.antineutrino = antineutrino;
    return fields::resolve(r);
}

TEST(Targets, CountsOfNucleiAndCompounds) {
    struct Case {
        const char* nuclear;
        const char* target;
        const char* per;
        bool antineutrino;
        const char* nucleus;
        double bound, free;  // targets of the reaction per unit of `per`
    };
    const Case cases[] = {
        {"rfg", "C12", "nucleus", false, "C12", 6, 0},      {"lfg", "O16", "nucleus", true, "O16", 8, 0},
        {"rfg", "Ar40", "nucleus", false, "Ar40", 22, 0},   {"rfg", "CH2", "molecule", true, "C12", 6, 2},
        {"lfg", "CH2", "nucleon", true, "C12", 0.75, 0.25}, {"rfg", "CH2", "molecule", false, "C12", 6, 0},
        {"rfg", "H2O", "nucleon", true, "O16", 0.8, 0.2},   {"rfg", "CH", "molecule", true, "C12", 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " per " + c.per + (c.antineutrino ? " nubar" : " nu"));
        const ModelConfig config = asked(c.nuclear, c.target, c.per, c.antineutrino);
        // The gas per target nucleon of the nucleus, and the free proton, directly.
        const nucleus::Target& t = *nucleus::find_target(c.nucleus);
        const Elastic nucleon = config.make_elastic();
        rfg::Parameters p;
        p.p_F = t.p_F;
        p.E_B = t.E_B;
        p.neutron_share = static_cast<double>(t.N) / (t.Z + t.N);
        if (std::string(c.nuclear) == "lfg") p.sea = &nucleus::local_sea(t);
        const rfg::FermiGas gas(nucleon, p);
        const std::unique_ptr<CrossSectionModel> model = make_cross_section_model(config);
        for (double e_nu : {0.5, 1.5})
            for (double Q2 : {0.05, 0.4}) {
                const double free = nucleon.dsigma_dq2(-Q2, config.isign, e_nu);
                const double want = c.bound * gas.dsigma_dQ2(Q2, config.isign, e_nu) + c.free * free;
                EXPECT_NEAR(model->dsigma_dQ2(Q2, e_nu), want, 1e-12 * want) << e_nu << " " << Q2;
            }
        const double want_sigma = c.bound * gas.sigma(config.isign, 1.0, 1e-6).value +
                                  (c.free > 0 ? c.free * sigma_adaptive(nucleon, config.isign, 1.0, 1e-6).sigma : 0.0);
        const SigmaRow row = make_cross_section_model(config)->sigma(1.0, {Method::adaptive}, 1e-6, false);
        // The local gas's sigma is the Gauss rule of its sea (within 6e-7 of
        // its integral over the sea's d2sigma, to rtol 1e-6 each).
        EXPECT_NEAR(row.points.at(0).value, want_sigma, (p.sea ? 3e-6 : 1e-12) * want_sigma);
        // A compound's free protons have no d2sigma/dT dcos: it is refused.
        EXPECT_EQ(model->capabilities().smooth_d2sigma, c.free == 0);
    }
}

}  // namespace
}  // namespace compute
