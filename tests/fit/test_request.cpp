// fit::run refuses a request by naming the field at fault, never an option
// or a keyword; each face spells the field its own way.  Every case here is
// refused before any data is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/fit/Request.h"

namespace {

using fit::Field;

// A face that names fields by a plain word with the value after a space,
// and the model's choices as the command line does.
std::string plain_subject(const fit::Problem& p) {
    std::string name;
    // Only the fields that the cases below expect to be refused have a name here. A refusal on
    // another field reads "other", so its message fails the prefix comparison instead of passing
    // unnoticed.
    switch (p.field) {
        case Field::datasets:
            name = "datasets";
            break;
        case Field::free:
            name = "free";
            break;
        case Field::q2min:
            name = "q2min";
            break;
        case Field::q2max:
            name = "q2max";
            break;
        case Field::prior_width:
            name = "prior_width";
            break;
        case Field::prior_scale:
            name = "prior_scale";
            break;
        case Field::antineutrino:
            name = "antineutrino";
            break;
        case Field::model:
            // A model refusal carries a second field that says which choice is at fault. With the
            // lepton as that field and the value tau, this gives "model.lepton" and the return
            // below makes it "model.lepton tau", the start of the message expected in the tau
            // case.
            name = std::string("model.") + compute::keyword_of(p.model_field);
            break;
        default:
            name = "other";
    }
    // An empty value leaves the bare name with no trailing space, as in "datasets: name at least
    // one of".
    return p.value.empty() ? name : name + " " + p.value;
}
// The model's choices as Python spells them.
std::string keyword_choice(fields::Field field, const std::string& value) {
    // For the nuclear field and the value rfg this gives nuclear='rfg'.
    return std::string(fields::keyword_of(field)) + "='" + value + "'";
}
// The strings after the two functions are ready-made spellings of the gas, the z expansion and an
// axial fit, used where a message tells the reader which choice to make.
const fields::Spelling keywords{fields::keyword_of, keyword_choice, "nuclear='rfg'", "axial='zexp'", "axial=<a fit>"};
// Holds a pointer to keywords, which therefore has to be defined first and outlive it. One message
// can mix both styles: "free a1" comes from plain_subject, axial='zexp' from keywords.
const fit::Spelling plain{plain_subject, &keywords};

fit::FitRequest request(std::vector<std::string> datasets, std::vector<std::string> free = {"m_A"}) {
    fit::FitRequest r;
    r.datasets = std::move(datasets);
    r.free = std::move(free);
    // An empty model request resolves to the default choices, so each case changes just what it
    // wants refused. The flags in given stay as constructed; a case that imitates an explicit
    // choice sets them itself.
    r.model = fields::resolve(fields::ModelRequest{});
    return r;
}

TEST(FitRequest, RefusalsNameTheField) {
    struct Case {
        const char* what;
        fit::FitRequest request;
        Field field;
        // The expected beginning of the message, not the whole of it: lists of datasets and the
        // like may follow.
        const char* message;
    };
    fit::FitRequest prior = request({"anl1982"});
    prior.prior_width = 2.0;
    fit::FitRequest tau = request({"anl1982"});
    tau.model.lepton = "tau";
    // The value and its given flag are set together, as they would be for a lepton chosen by the
    // caller.
    tau.given.lepton = true;
    fit::FitRequest beam = request({"anl1982"});
    // The flag alone is set and the model is left as resolved: naming the beam at all is what gets
    // refused.
    beam.given.antineutrino = true;
    fit::FitRequest gas = request({"anl1982"});
    gas.model.nuclear = "rfg";
    gas.given.nuclear = true;
    fit::FitRequest start = request({"anl1982"});
    // No given flag here: the start value 7 is refused for lying above the range 0.2 to 5.
    start.model.m_A = 7.0;
    // a1 is a legitimate parameter once axial is zexp, so the refusal has to fall on m_A.
    fit::FitRequest zexp = request({"anl1982"}, {"a1", "m_A"});
    zexp.model.axial = "zexp";
    zexp.model.zexp_a = {2.3, -0.6, -3.8, 2.3};
    const Case cases[] = {
        {"no dataset", request({}), Field::datasets, "datasets: name at least one of"},
        {"an unknown dataset", request({"anl1983"}), Field::datasets, "'anl1983' is not a dataset; the datasets are"},
        {"a dataset twice", request({"anl1982", "bnl1981", "anl1982"}), Field::datasets,
         "fit: anl1982 is named twice (its bins would count twice)"},
        {"a form-factor dataset twice", request({"lattice2026", "lattice2026"}), Field::datasets,
         "fit: lattice2026 is named twice (its points would count twice)"},
        {"an unknown parameter", request({"anl1982"}, {"m_B"}), Field::free,
         "free: 'm_B' is not a parameter; the parameters are m_A, norm, kappa, E_B, p_F"},
        {"a parameter twice", request({"anl1982"}, {"m_A", "m_A"}), Field::free, "free names m_A twice"},
        {"a gas parameter without the gas", request({"anl1982"}, {"m_A", "kappa"}), Field::free,
         "free kappa: a parameter of the Fermi gas (nuclear='rfg'); anl1982 is fitted with nuclear correction SinghD"},
        {"a coefficient without a z expansion", request({"anl1982"}, {"a1"}), Field::free,
         "free a1: a z-expansion coefficient is a parameter of axial='zexp' only"},
        {"m_A beside a z expansion", zexp, Field::free, "free: m_A is not a parameter of axial='zexp'"},
        {"a prior without a z expansion", prior, Field::prior_width,
         "prior_width applies to fits of axial='zexp' coefficients only"},
        {"the tau", tau, Field::model,
         "model.lepton tau: anl1982 is a muon-neutrino beam; its charged lepton is the muon"},
        {"the antineutrino", beam, Field::antineutrino,
         "antineutrino does not apply to fit: each dataset fixes its beam (anl1982: a muon-neutrino beam)"},
        {"the gas in true Q2", gas, Field::model,
         "model.nuclear rfg: the Fermi gas is compared in MiniBooNE's reconstructed Q2_QE (miniboone2010); anl1982 is "
         "binned in true Q2"},
        {"cells without the gas", request({"miniboone2010_2d"}), Field::model,
         "fit: miniboone2010_2d is a table in T_mu and cos(theta_mu) on carbon, which the fit predicts with the Fermi "
         "gas only: give nuclear='rfg'"},
        {"m_A starting outside its range", start, Field::model,
         "model.m_A 7: the fit starts m_A inside its range 0.2 to 5 GeV"},
    };
    for (const Case& c : cases) {
        try {
            fit::run(c.request);
            // Reached only if run returns. The failure is not fatal, so the remaining cases are
            // still tried.
            ADD_FAILURE() << c.what << " accepted";
        } catch (const fit::Refused& e) {
            EXPECT_EQ(e.problem.field, c.field) << c.what;
            const std::string m = fit::message(e.problem, plain);
            // rfind from position 0 can match only at the very start, so the result is 0 for a
            // message with the expected prefix and npos otherwise.
            EXPECT_EQ(m.rfind(c.message, 0), 0u) << c.what << ": " << m;
            // Neither spelling above contains a double dash, so one found here would be a
            // command-line option written into the message itself.
            EXPECT_EQ(m.find("--"), std::string::npos) << c.what << ": " << m;
        }
    }
}

// Q2 bins and cells are not fitted together, whichever comes first.
TEST(FitRequest, CellsBesideQ2BinsAreRefused) {
    for (const std::vector<std::string>& names : {std::vector<std::string>{"miniboone2010", "miniboone2010_2d"},
                                                  std::vector<std::string>{"miniboone2010_2d", "miniboone2010"}}) {
        fit::FitRequest r = request(names);
        // Without the gas the cells would be refused as a model problem, as in the table above,
        // and the datasets would not be the field at fault.
        r.model.nuclear = "rfg";
        r.given.nuclear = true;
        try {
            fit::run(r);
            ADD_FAILURE() << names[0] << " and " << names[1] << " accepted";
        } catch (const fit::Refused& e) {
            EXPECT_EQ(e.problem.field, Field::datasets);
            EXPECT_NE(fit::message(e.problem, plain).find("cannot be fitted together"), std::string::npos);
        }
    }
}

}  // namespace
