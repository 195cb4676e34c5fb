// FreeNucleonModel.cpp: the free nucleon as a cross-section model: Elastic
// (Llewellyn Smith, Phys. Rept. 3 (1972) 261, eqs. (3.18), (3.22)) times its
// Q2-dependent nuclear correction ("one", "SinghD", "Gatto"), on a nucleon
// at rest; two-body kinematics in the muon's T and cos theta
// (MuonKinematics.h).
#include <cmath>
#include <sstream>

#include "qekit/compute/CrossSectionModel.h"
#include "qekit/compute/Integrate.h"
#include "qekit/compute/Tables.h"

namespace compute {

namespace {

// The interface speaks of Q2, counted positive, while Elastic takes q2 = -Q2, so the methods that
// receive a Q2 negate it on the way in. They write 0.0 - Q2 rather than -Q2, because a plain minus
// would turn Q2 = 0 into a negative zero.
class FreeNucleonModel final : public CrossSectionModel {
public:
    explicit FreeNucleonModel(const ModelConfig& config) : CrossSectionModel(config), elastic_(config.make_elastic()) {}

    // The copy owns its own elastic_. Because sigma() changes that member, two threads must not
    // share one object; sigma_values and run_points therefore give each worker a copy.
    std::unique_ptr<CrossSectionModel> copy() const override { return std::make_unique<FreeNucleonModel>(*this); }
    const Elastic& nucleon() const override { return elastic_; }

    Capabilities capabilities() const override {
        Capabilities c;
        c.band = true;
        c.sigma_rules = {Method::trapezoid, Method::midpoint, Method::adaptive};
        return c;
    }

    Description description() const override {
        const std::string& nuclear = config().nuclear;
        Description d;
        d.name = "the free nucleon";
        d.in_muon_title =
            nuclear == "one" ? " on a free nucleon" : " on a nucleon, times the " + nuclear + " nuclear correction,";
        d.reaction = nuclear == "one"     ? ", free nucleon"
                     : nuclear == "Gatto" ? ", Pauli blocking (Gatto)"
                                          : ", nuclear correction " + nuclear;
        d.target = "nucleon";
        return d;
    }

    // False at the threshold itself. The negated comparison lets a nan energy count as reacting,
    // since nan <= e_min() is false; sigma() makes the same test, so such an energy is computed
    // there and not returned as zero.
    bool reacts(double e_nu) const override { return !(e_nu <= elastic_.e_min()); }
    std::string below_threshold(double e_nu) const override {
        if (reacts(e_nu)) return {};
        std::ostringstream words;
        words.precision(10);
        // The text is a sentence fragment without a subject; the caller has to put the energy in
        // front of it.
        words << "is not above the threshold " << elastic_.e_min() << " GeV";
        return words.str();
    }
    // Elastic's q2 limits (q2 = -Q2): q2_min the forward end, q2_max the backward one.
    rfg::Interval q2_range(double e_nu) const override {
        // Negation swaps the order: q2 limits of -0.01 (forward) and -1.2 (backward) become the
        // interval 0.01 to 1.2, with lo below hi.
        return {0.0 - elastic_.q2_min(e_nu), 0.0 - elastic_.q2_max(e_nu)};
    }
    // The test Elastic::dsigma_dq2 makes before it holds its value at very_small.
    bool in_q2_range(double Q2, double e_nu) const override {
        const double q2 = 0.0 - Q2;
        // Both ends of the range count as inside, and a nan Q2 passes too, because each comparison
        // with it is false before the negation.
        return reacts(e_nu) && !(q2 > elastic_.q2_min(e_nu)) && !(q2 < elastic_.q2_max(e_nu));
    }
    std::string q2_range_note(const std::string& range) const override { return "over the allowed range " + range; }

    double dsigma_dQ2(double Q2, double e_nu) const override { return elastic_.dsigma_dq2(0.0 - Q2, isign(), e_nu); }
    qekit::ValueError dsigma_dQ2_band(double Q2, double e_nu) const override {
        return qekit::dsigma_dq2_band(elastic_, 0.0 - Q2, isign(), e_nu);
    }

    SigmaRow sigma(double e_nu, const std::vector<Method>& rules, double rtol, bool band) override;
    std::string sigma_rule_name(Method rule) const override { return method_name(rule); }
    std::string sigma_rule_legend(Method rule) const override { return method_name(rule); }
    std::vector<std::string> sigma_notes(const std::vector<Method>& rules, double rtol) const override;
    std::string sigma_count_note(const std::vector<Method>& rules, long calls) const override {
        for (Method rule : rules)
            if (rule == Method::adaptive)
                return "adaptive: " + std::to_string(calls) + " dsigma_dq2 evaluations in all";
        return {};
    }

    rfg::Integral dsigma_dT(double T, const MuonSource& source, double rtol) const override;
    rfg::Integral dsigma_dcos(double cos_theta, const MuonSource& source, double rtol) const override;

private:
    Elastic elastic_;  // sigma and sigma_old change its refinement counter
};

// sigma by each rule; the fixed rules judged against an accurate adaptive
// integral (tolerance reference_rtol), made once per energy when needed.
SigmaRow FreeNucleonModel::sigma(double e_nu, const std::vector<Method>& rules, double rtol, bool band) {
    SigmaRow row;
    // Sized before the threshold return, because sigma_values reads one point per rule at any
    // energy, including those where nothing reacts.
    row.points.resize(rules.size());
    if (e_nu <= elastic_.e_min()) return row;  // no reaction: zeros
    const int s = isign();
    // One error serves the whole row: it depends on the energy and not on the rules asked for.
    row.error = band ? qekit::sigma_band(elastic_, s, e_nu).error : 0.0;
    double reference = 0.0;
    // Zero means "not computed yet". Trapezoid and midpoint then share one reference integral, and
    // a request for the adaptive rule alone never pays for it.
    const auto accurate = [&]() {
        if (reference == 0.0) reference = sigma_adaptive(elastic_, s, e_nu, reference_rtol).sigma;
        return reference;
    };
    for (std::size_t k = 0; k < rules.size(); ++k) {
        const Method method = rules[k];
        SigmaPoint& p = row.points[k];
        if (method == Method::adaptive) {
            const AdaptiveResult r = sigma_adaptive(elastic_, s, e_nu, rtol);
            p.calls = r.calls;
            p.value = r.sigma;
            // The value becomes nan, but the message still quotes the estimate from r: sigma 0.5
            // with abserr 0.001 is reported as 0.002. With sigma exactly 0 the absolute error is
            // quoted instead, to avoid a division by zero.
            if (r.status != 0) {
                std::ostringstream why;
                why << "did not reach rtol " << format_number(rtol) << " (GSL status " << r.status
                    << ", estimated relative error "
                    << format_number(r.sigma != 0.0 ? r.abserr / std::abs(r.sigma) : r.abserr) << ")";
                p.failure = why.str();
                p.value = std::nan("");
            }
            continue;
        }
        bool converged = true;
        // The trapezoid's evaluations are counted here but not copied to p.calls, so the total
        // that sigma_count_note prints covers the adaptive rule alone.
        long calls = 0;
        p.value = method == Method::trapezoid ? sigma_trapezoid_counted(elastic_, s, e_nu, calls, converged)
                                              : elastic_.sigma_old(s, e_nu);
        // Must be taken before the value can be overwritten with nan below. A value of 1.002
        // against a reference of 1.000 gives 0.002.
        const double deviation = std::abs(p.value / accurate() - 1.0);
        if (!converged) {
            p.failure = "did not converge in its " + format_number(qekit::max_integ_times - 1) + " stages";
            p.value = std::nan("");
        } else if (!(deviation <= stated_accuracy(method))) {
            // The test above is a negated <=, so a nan deviation ends here as well and does not
            // slip through as accurate.
            p.failure = "is off by " + format_number(deviation, 2) +
                        " (relative) from an accurate integral, beyond its stated accuracy " +
                        format_number(stated_accuracy(method));
            p.value = std::nan("");
        }
    }
    return row;
}

std::vector<std::string> FreeNucleonModel::sigma_notes(const std::vector<Method>& rules, double rtol) const {
    std::vector<std::string> notes;
    for (Method rule : rules) {
        switch (rule) {
            case Method::trapezoid:
                notes.push_back("trapezoid: the model's sigma, trapezoid refinement to 0.1%");
                break;
            case Method::midpoint:
                notes.push_back("midpoint: the model's sigma_old, 20000-interval midpoint sum");
                break;
            case Method::adaptive:
                notes.push_back("adaptive: GSL QAG, 31-point Gauss-Kronrod in t = Q/(1 GeV + Q), rtol " +
                                format_number(rtol));
                break;
        }
    }
    notes.push_back("sigma is 0 at and below the threshold");
    return notes;
}

rfg::Integral FreeNucleonModel::dsigma_dT(double T, const MuonSource& source, double rtol) const {
    const int s = isign();
    // At a single energy there is no integral to do, so the error is 0 and the status 0, which
    // run_points reads as success.
    if (!source.flux_averaged()) return {qekit::free_dsigma_dT(elastic_, T, s, source.e_nu), 0.0, 0};
    // Only the energies between the forward and the backward muon of T reach it.
    const rfg::Interval r = qekit::free_e_nu_range(elastic_, T, source.e_max);
    // Outside r the integrand is set to zero, which can leave a jump at either end; both ends are
    // therefore passed to flux_average along with f.
    auto f = [&](double E) { return (E >= r.lo && E <= r.hi) ? qekit::free_dsigma_dT(elastic_, T, s, E) : 0.0; };
    return qekit::flux_average(source.flux, source.e_max, f, {r.lo, r.hi}, rtol);
}

rfg::Integral FreeNucleonModel::dsigma_dcos(double cos_theta, const MuonSource& source, double rtol) const {
    if (!source.flux_averaged()) return {qekit::free_dsigma_dcos(elastic_, cos_theta, isign(), source.e_nu), 0.0, 0};
    return qekit::free_flux_averaged_dsigma_dcos(elastic_, source.flux, source.e_max, cos_theta, isign(), rtol);
}

}  // namespace

// The class is local to this file, so this factory is the way to it from outside.
// NuclearModels.cpp declares it again by hand and stores it in its table; the two signatures must
// stay the same.
std::unique_ptr<CrossSectionModel> make_free_nucleon_model(const ModelConfig& config) {
    return std::make_unique<FreeNucleonModel>(config);
}

}  // namespace compute
