/*
 * Supplies the pieces around a fit: which parameters may be left free and in what ranges, starting
 * values and priors for z-expansion coefficients, the models of the datasets, and quantities
 * derived from the best fit. The functions returning a ModelAt wrap an Elastic in a closure, which
 * takes the fit's parameter vector and picks its own entries out by their places in it. A choice
 * that contradicts a dataset's beam, lepton or binning is refused with an exception naming that
 * choice. The same places later lead from the coefficients into the covariance matrix, so one
 * parameter order must hold throughout.
 */
#include "qekit/confront/FitSetup.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "qekit/compute/NuclearModels.h"
#include "qekit/confront/FreeNucleon.h"
#include "qekit/numerics/Quadrature.h"

namespace confront {

// Uses the stream's default notation, so trailing zeros vanish and large or small values turn to
// exponents: with 3 digits, 0.250 gives 0.25 and 1234567 gives 1.23e+06.
std::string significant(double x, int digits) {
    std::ostringstream s;
    s.precision(digits);
    s << x;
    return s.str();
}

const char* comparison_name(Comparison c) {
    switch (c) {
        case Comparison::poisson_shape:
            return "poisson_shape";
        case Comparison::diagonal_with_pull:
            return "diagonal_with_pull";
        case Comparison::covariance:
            return "covariance";
    }
    // The switch has no default label, so a compiler can warn when a new enumerator lacks its
    // case.
    return "";
}

const char* comparison_text(Comparison c) {
    switch (c) {
        case Comparison::poisson_shape:
            return "event-rate shape, Poisson likelihood ratio, normalisation profiled";
        case Comparison::diagonal_with_pull:
            return "flux-averaged dsigma/dQ2, diagonal errors and a normalisation pull";
        case Comparison::covariance:
            return "flux-averaged dsigma/dQ2, full covariance";
    }
    return "";
}

// The deuterium coefficients fit only the shape with kmax 8 and sum rules; other shapes start from
// zeros. A negative free count is raised to 0 first, since the cast to size_t would make it a huge
// length.
std::vector<double> zexp_default_start(const qekit::ZExpansionShape& shape) {
    if (shape.kmax == 8 && shape.sum_rules)
        return {qekit::meyer2016_deuterium.free.begin(), qekit::meyer2016_deuterium.free.end()};
    return std::vector<double>(static_cast<std::size_t>(std::max(shape.free_count(), 0)), 0.0);
}

// Returns 1 to 99 for a coefficient name and 0 for anything else. "a12" gives 10 * 1 + 2 = 12,
// while "a0", "a01", "a100" and "a1x" give 0.
int zexp_coefficient_number(const std::string& name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'a' || name[1] == '0') return 0;
    int k = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        k = 10 * k + (name[i] - '0');
    }
    return k;
}

// Each row holds name, unit, step, lower and upper limit, and description. The table is a
// function-local static, built once, so pointers to its rows stay valid until the program ends.
const std::vector<FreeChoice>& free_choices() {
    // The ranges hold every published m_A (0.9-1.4 GeV) many errors away
    // from the edges, and normalisations from 1/20 to 20.
    static const std::vector<FreeChoice> choices{
        {"m_A", "GeV", 0.05, 0.2, 5.0, "axial dipole mass"},
        {"norm", "", 0.02, 0.05, 20.0, "factor on every prediction"},
        // The Fermi gas's own parameters (with the gas only): kappa around
        // MiniBooNE's 1.007-1.019 (Phys. Rev. D 81, 092005 (2010)), E_B and
        // p_F around carbon's 25-34 MeV and 220 MeV/c (Moniz et al., Phys.
        // Rev. Lett. 26, 445 (1971)), with room on both sides.
        {"kappa", "", 0.005, 0.9, 1.2, "Pauli-blocking scale of the Fermi gas"},
        {"E_B", "GeV", 0.002, 0.0, 0.1, "binding energy of the Fermi gas"},
        {"p_F", "GeV", 0.005, 0.15, 0.30, "Fermi momentum of the Fermi gas"},
        // The transverse enhancement's (with it only): the published A are
        // 5.2-6 GeV^-2 and B 0.34-0.38 GeV^2 (Bodek, Budd, Christy, Eur.
        // Phys. J. C 71 (2011) 1726; the data's targets.md, section 4).
        {"tem_A", "GeV^-2", 0.1, 0.0, 20.0, "strength A of the transverse enhancement"},
        {"tem_B", "GeV^2", 0.01, 0.05, 2.0, "scale B of the transverse enhancement"},
    };
    return choices;
}

std::string free_choice_names() {
    std::string s;
    for (const FreeChoice& c : free_choices()) s += (s.empty() ? "" : ", ") + std::string(c.name);
    return s;
}

// The pointer refers to the static table and must not be freed. Coefficient names such as "a1"
// have no row and give nullptr; zexp_coefficient_number recognises those.
const FreeChoice* find_free_choice(const std::string& name) {
    for (const FreeChoice& c : free_choices())
        if (name == c.name) return &c;
    return nullptr;
}

// The two parameters of the transverse enhancement count as the gas's too. A new gas parameter in
// free_choices must be added here as well.
bool is_gas_parameter(const std::string& name) {
    return name == "kappa" || name == "E_B" || name == "p_F" || name == "tem_A" || name == "tem_B";
}

// The closure holds copies of base and of its expansion, so it does not depend on the caller's
// object. Each call puts new free coefficients into a fresh copy, keeping shape and g_A, so no
// call affects the next. A missing expansion throws here, before any fit starts.
ModelAt free_nucleon_zexp_at(const Elastic& base, int isign, Places a_places) {
    const qekit::ZExpansion* own = base.axial_expansion();
    if (!own)
        throw std::invalid_argument("fit: the z-expansion coefficients need a z expansion as the axial form factor");
    return [base, isign, a_places, own = *own](const std::vector<double>& values) {
        Elastic model = base;
        model.set_axial(qekit::ZExpansion(own.shape(), values_at(values, a_places, own.free()), own.g_A()),
                        base.ret_axial());
        return free_nucleon(model, isign);
    };
}

PriorScale prior_scale_of(const std::string& text) {
    if (text == "one") return PriorScale::one;
    if (text == "a0") return PriorScale::a0;
    throw std::invalid_argument("'" + text + "' is not a prior scale: give one or a0");
}

const char* prior_scale_name(PriorScale scale) { return scale == PriorScale::a0 ? "a0" : "one"; }

// Penalty added up over k >= 1, with a_0 left out. Coefficients 2 and -1 at width 5 give 0.16 +
// 0.04 = 0.2. A width of 0 means no prior and also avoids the division by zero.
double zexp_prior(const qekit::ZExpansion& expansion, double width) {
    if (width == 0.0) return 0.0;
    const std::vector<double>& a = expansion.coefficients();
    double sum = 0.0;
    for (std::size_t k = 1; k < a.size(); ++k) sum += (a[k] / width) * (a[k] / width);
    return sum;
}

double zexp_prior(const qekit::ZExpansionShape& shape, double g_A, const std::vector<double>& free_values,
                  double width) {
    if (width == 0.0) return 0.0;
    return zexp_prior(qekit::ZExpansion(shape, free_values, g_A), width);
}

// Under PriorScale::a0 the width is a multiple of |a_0|, taken once at the start values so that it
// stays constant while the coefficients move: width 5 and a_0 = -0.8 give 4. A zero a_0 must
// throw, because the resulting width 0 would switch the prior off in zexp_prior.
double zexp_prior_width(const qekit::ZExpansionShape& shape, double g_A, const std::vector<double>& start, double width,
                        PriorScale scale) {
    if (scale == PriorScale::one) return width;
    const double a0 = qekit::ZExpansion(shape, start, g_A).coefficients().at(0);
    if (a0 == 0.0) throw std::invalid_argument("a_0 = 0 at the start, no ratio to bound");
    return width * std::fabs(a0);
}

namespace {

// sigma = integral of dsigma/dq2 over the allowed q2 at E_nu (GeV), 1e-38 cm^2,
// by QAG to 1e-10 relative.
double total_sigma(const Elastic& model, int isign, double e_nu) {
    qekit::numerics::Workspace workspace(1000);
    // The absolute tolerance is 0, so the relative one alone decides. Swapping the limits would
    // flip the sign of the cross-section.
    const auto integral =
        qekit::numerics::integrate([&](double q2) { return model.dsigma_dq2(q2, isign, e_nu); }, model.q2_max(e_nu),
                                   model.q2_min(e_nu), 0.0, 1e-10, qekit::numerics::KronrodRule::points21, workspace);
    if (integral.status != 0) throw std::runtime_error("fit: the total cross-section at 1 GeV did not converge");
    return integral.value;
}

}  // namespace

// Errors come from linear propagation: the gradient of each quantity, by central differences, is
// folded with the covariance. That matrix is stored row by row with parameter_count entries a row,
// and a_places[i] gives the row of free coefficient i.
ZexpDerived zexp_derived(const Elastic& neutrino, const std::vector<double>& free_values, const Places& a_places,
                         const std::vector<double>& covariance, std::size_t parameter_count) {
    const qekit::ZExpansion* own = neutrino.axial_expansion();
    if (!own) throw std::invalid_argument("fit: derived quantities need a z expansion as the axial form factor");
    const qekit::ZExpansionShape shape = own->shape();
    const double g_A = own->g_A();
    constexpr double e_nu = 1.0;             // GeV
    const double q2s[3] = {0.25, 0.5, 1.0};  // GeV^2
    // Every quantity at the coefficients a.
    auto evaluate = [&](const std::vector<double>& a) {
        const qekit::ZExpansion z(shape, a, g_A);
        Elastic model = neutrino;
        model.set_axial(z, neutrino.ret_axial());
        std::vector<double> q;
        // hbar_c squared turns GeV^-2 into fm^2: a slope of -2 GeV^-2 relative to g_A gives 12 *
        // 0.0389 = 0.467 fm^2.
        q.push_back(-6.0 / g_A * z.dF_A_dQ2(0.0) * hbar_c * hbar_c);
        for (double Q2 : q2s) q.push_back(z.F_A(Q2) / g_A);
        // An isign of -1 selects the neutrino beam.
        q.push_back(total_sigma(model, -1, e_nu));
        return q;
    };
    const std::vector<double> centre = evaluate(free_values);
    std::vector<std::vector<double>> gradient(centre.size(), std::vector<double>(parameter_count, 0.0));
    for (std::size_t i = 0; i < free_values.size() && i < a_places.size(); ++i) {
        // A coefficient held fixed has no place and adds no error. Columns of parameters that are
        // not coefficients, such as norm, stay zero.
        if (!a_places[i] || *a_places[i] >= parameter_count) continue;
        std::vector<double> up = free_values, down = free_values;
        up[i] += zexp_coefficient_step;
        down[i] -= zexp_coefficient_step;
        // Each free coefficient costs two full evaluations, cross-section integral included; eight
        // of them need 16 besides the central one.
        const std::vector<double> qu = evaluate(up), qd = evaluate(down);
        for (std::size_t m = 0; m < centre.size(); ++m)
            gradient[m][*a_places[i]] = (qu[m] - qd[m]) / (2.0 * zexp_coefficient_step);
    }
    ZexpDerived d;
    // These three arrays must keep the order in which evaluate pushes its values.
    const char* names[] = {"r_A2", "F_A_over_g_A_0.25", "F_A_over_g_A_0.5", "F_A_over_g_A_1", "sigma_numu_n_1GeV"};
    const char* texts[] = {"r_A^2", "F_A/g_A at Q2 = 0.25 GeV^2", "F_A/g_A at Q2 = 0.5 GeV^2",
                           "F_A/g_A at Q2 = 1 GeV^2", "sigma(nu_mu n -> mu- p) at E_nu = 1 GeV"};
    const char* units[] = {"fm^2", "", "", "", "1e-38 cm^2"};
    const std::size_t n = parameter_count;
    for (std::size_t m = 0; m < centre.size(); ++m) {
        double variance = 0.0;
        // Both orders of i and j are visited, so correlations count twice: gradients 2 and 1,
        // variances 0.04 and 0.09 and covariance -0.03 give 0.16 + 0.09 - 0.12 = 0.13. Skipping
        // zero gradients keeps a NaN in an unrelated entry out of the sum.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                if (gradient[m][i] != 0.0 && gradient[m][j] != 0.0)
                    variance += gradient[m][i] * covariance.at(i * n + j) * gradient[m][j];
        d.quantities.push_back({names[m], texts[m], units[m], centre[m], std::sqrt(variance)});
    }
    if (centre[0] < 0.0) d.unphysical.push_back("unphysical: r_A^2 = " + significant(centre[0]) + " fm^2 < 0");
    // F_A keeps the sign of g_A from Q2 = 0 up: the first grid point (steps
    // of 0.001 GeV^2 to 3 GeV^2) where it does not.
    const qekit::ZExpansion z(shape, free_values, g_A);
    for (int j = 0; j <= 3000; ++j) {
        const double Q2 = 0.001 * j;
        // Written as a negated comparison so that zero and NaN are caught as well as a negative
        // ratio.
        if (!(z.F_A(Q2) / g_A > 0.0)) {
            d.unphysical.push_back("unphysical: F_A changes sign in 0 <= Q2 <= 3 GeV^2 (F_A/g_A = " +
                                   significant(z.F_A(Q2) / g_A) + " at Q2 = " + significant(Q2) + " GeV^2)");
            break;
        }
    }
    return d;
}

DatasetModel dataset_model(const DatasetInfo& info, const ModelChoice& choice) {
    // The cells are predicted by the Fermi gas (FermiGasCells.h); the free
    // nucleon alone is no model of a carbon target.
    const std::vector<std::string> smooth =
        compute::nuclear_model_names_with([](const compute::Capabilities& c) { return c.smooth_d2sigma; });
    // The capability decides, not a fixed name, so a further model with smooth_d2sigma passes
    // without a change here.
    if (info.variable == BinVariable::muon_cells &&
        std::find(smooth.begin(), smooth.end(), choice.nuclear) == smooth.end())
        throw ChoiceRefused(ChoiceRefused::Choice::nuclear,
                            info.name +
                                " is a table in T_mu and cos(theta_mu) on carbon, which the fit predicts with the "
                                "Fermi gas only");
    const std::string beam = info.isign > 0 ? "a muon-antineutrino beam" : "a muon-neutrino beam";
    // Refused even when it agrees with the dataset's own beam.
    if (choice.antineutrino)
        throw ChoiceRefused(ChoiceRefused::Choice::antineutrino,
                            "each dataset fixes its beam (" + info.name + ": " + beam + ")");
    if (!choice.lepton.empty() && choice.lepton != "mu")
        throw ChoiceRefused(ChoiceRefused::Choice::lepton,
                            info.name + " is " + beam + "; its charged lepton is the muon");
    // A negative m_l means none was given. The comparison is exact, so a rounded muon mass is
    // refused too.
    if (choice.m_l >= 0.0 && choice.m_l != muon_mass)
        throw ChoiceRefused(
            ChoiceRefused::Choice::m_l,
            info.name + " is " + beam + "; its charged lepton is the muon, " + significant(muon_mass) + " GeV");
    DatasetModel m;
    // Records whether the nuclear model was asked for or is the dataset's default.
    m.nuclear_chosen = !choice.nuclear.empty();
    m.nuclear = m.nuclear_chosen ? choice.nuclear : info.default_nuclear;
    m.m_l = muon_mass;
    m.isign = info.isign;
    return m;
}

// Counterpart of free_nucleon_zexp_at for a single axial mass; it too changes only a copy made for
// each call.
ModelAt free_nucleon_at(const Elastic& base, int isign, Place m_A_place) {
    return [base, isign, m_A_place](const std::vector<double>& values) {
        Elastic model = base;
        model.set_m_A(value_at(values, m_A_place, base.ret_m_A()));
        return free_nucleon(model, isign);
    };
}

}  // namespace confront
