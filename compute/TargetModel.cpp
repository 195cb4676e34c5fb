// TargetModel.cpp: a nuclear model's cross-sections per nucleus or per
// molecule of a detector's compound (CH2, CH, H2O): the bound nucleons of its
// nucleus, counted, and for antineutrinos its hydrogen's free protons (the
// free nucleon of the same form factors, Llewellyn Smith), as MiniBooNE
// quotes its antineutrino tables per proton of CH2 (6 bound in carbon, 2 free;
// Phys. Rev. D 88 (2013) 032001).  Neutrinos see no free neutron: on a
// compound they scatter on its nucleus's neutrons only.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "qekit/compute/CrossSectionModel.h"
#include "qekit/compute/NuclearModels.h"
#include "qekit/compute/Tables.h"
#include "qekit/model/Nucleus.h"

namespace compute {

// Builds a cross-section model for a nucleus or compound as a weighted sum of two inner models:
// one for the nucleons bound in the nucleus and, where they take part, one for free protons.
// on_target reads the configuration, counts the target nucleons, turns the counts into weights and
// wraps the inner models in a TargetModel. Where no weighting is needed it returns the plain model
// from the factory. The wrapper then answers queries by asking the bound model, scaling its result
// and adding the scaled free part where that applies. A null free model means there is no free
// part.
std::unique_ptr<CrossSectionModel> make_free_nucleon_model(const ModelConfig& config);

namespace {

class TargetModel final : public CrossSectionModel {
public:
    TargetModel(const ModelConfig& config, std::unique_ptr<CrossSectionModel> bound,
                std::unique_ptr<CrossSectionModel> free, double w_bound, double w_free, std::string per_words)
        : CrossSectionModel(config),
          bound_(std::move(bound)),
          free_(std::move(free)),
          w_bound_(w_bound),
          w_free_(w_free),
          per_words_(std::move(per_words)) {}
    // The inner models are held by unique_ptr, so a copy must clone them through their own copy().
    // Only free_ may be null and needs the test.
    TargetModel(const TargetModel& o)
        : CrossSectionModel(o),
          bound_(o.bound_->copy()),
          free_(o.free_ ? o.free_->copy() : nullptr),
          w_bound_(o.w_bound_),
          w_free_(o.w_free_),
          per_words_(o.per_words_) {}

    std::unique_ptr<CrossSectionModel> copy() const override { return std::make_unique<TargetModel>(*this); }
    const Elastic& nucleon() const override { return bound_->nucleon(); }

    Capabilities capabilities() const override {
        Capabilities c = bound_->capabilities();
        if (free_) {
            // The free protons' two-body kinematics: no d2sigma/dT dcos, no
            // Q2_QE of the gas's reconstruction.
            c.smooth_d2sigma = false;
            c.q2qe = false;
        }
        return c;
    }
    Description description() const override {
        Description d = bound_->description();
        if (free_) d.name = d.name + " and the free protons";
        d.target = per_words_;
        // Rewords the bound model's reaction text in place. Only the last occurrence of its "per"
        // phrase is replaced, and a text without that phrase stays as it is.
        const std::string bound_words = ", per " + bound_->description().target;
        if (const std::size_t at = d.reaction.rfind(bound_words); at != std::string::npos)
            d.reaction.replace(at, bound_words.size(), ", per " + per_words_);
        return d;
    }
    std::vector<std::string> nucleus_lines() const override {
        std::vector<std::string> lines = bound_->nucleus_lines();
        std::ostringstream line;
        // Ten digits keep a fractional weight readable: 2/3 prints as 0.6666666667, where the
        // stream's default would stop at six digits.
        line.precision(10);
        line << "per " << per_words_ << ": " << w_bound_ << " x the bound " << bound_->description().target;
        if (free_) line << " + " << w_free_ << " x the free proton (hydrogen, Llewellyn Smith)";
        lines.push_back(line.str());
        return lines;
    }

    bool reacts(double e_nu) const override { return bound_->reacts(e_nu) || (free_ && free_->reacts(e_nu)); }
    std::string below_threshold(double e_nu) const override {
        // The bound model's message is given only when neither part reacts; an energy at which
        // just the free protons react counts as above threshold.
        return reacts(e_nu) ? std::string() : bound_->below_threshold(e_nu);
    }
    // Returns the smallest interval covering both parts, e.g. [0.1, 1.0] and [0.05, 1.2] give
    // [0.05, 1.2]. If the two do not overlap, the gap between them is covered too, so in_q2_range,
    // which asks each part, is the exact test for a point.
    rfg::Interval q2_range(double e_nu) const override {
        rfg::Interval r = bound_->q2_range(e_nu);
        if (!free_ || !free_->reacts(e_nu)) return r;
        const rfg::Interval f = free_->q2_range(e_nu);
        // An empty or non-reacting bound range must not enter the min and max below, where its end
        // points could distort the free range.
        if (r.empty() || !bound_->reacts(e_nu)) return f;
        return {std::min(r.lo, f.lo), std::max(r.hi, f.hi)};
    }
    bool in_q2_range(double Q2, double e_nu) const override {
        return bound_->in_q2_range(Q2, e_nu) || (free_ && free_->in_q2_range(Q2, e_nu));
    }
    std::string q2_range_note(const std::string& range) const override { return bound_->q2_range_note(range); }

    double dsigma_dQ2(double Q2, double e_nu) const override {
        // The free term goes in as a lambda so that free_ is dereferenced only after free_part has
        // found it non-null and Q2 within its range.
        return w_bound_ * bound_->dsigma_dQ2(Q2, e_nu) +
               free_part([&] { return free_->dsigma_dQ2(Q2, e_nu); }, Q2, e_nu);
    }
    qekit::ValueError dsigma_dQ2_band(double Q2, double e_nu) const override {
        const qekit::ValueError b = bound_->dsigma_dQ2_band(Q2, e_nu);
        qekit::ValueError out{w_bound_ * b.value, w_bound_ * b.error};
        if (free_ && free_->in_q2_range(Q2, e_nu)) {
            // One F_A for both: their errors add (sqrt(g^T C g) of the summed
            // gradient, exactly so as both grow with every coefficient alike;
            // an upper bound otherwise).
            const qekit::ValueError f = free_->dsigma_dQ2_band(Q2, e_nu);
            out.value += w_free_ * f.value;
            out.error += w_free_ * f.error;
        }
        return out;
    }
    double dsigma_dQ2QE(double Q2QE, double e_nu, double E_B_reco, double rtol) const override {
        // Scaling the bound result alone would drop the free protons, so with them the base
        // class's version is used.
        if (free_) return CrossSectionModel::dsigma_dQ2QE(Q2QE, e_nu, E_B_reco, rtol);
        return w_bound_ * bound_->dsigma_dQ2QE(Q2QE, e_nu, E_B_reco, rtol);
    }

    // Points are paired by index, so both models must return their points in the same order for
    // the same rules, and the free row must be at least as long as the bound one.
    SigmaRow sigma(double e_nu, const std::vector<Method>& rules, double rtol, bool band) override {
        SigmaRow row = bound_->sigma(e_nu, rules, rtol, band);
        for (SigmaPoint& p : row.points) p.value *= w_bound_;
        row.error *= w_bound_;
        if (!free_ || !free_->reacts(e_nu)) return row;
        const SigmaRow f = free_->sigma(e_nu, rules, rtol, band);
        for (std::size_t i = 0; i < row.points.size(); ++i) {
            row.points[i].value += w_free_ * f.points[i].value;
            // The bound model's failure takes precedence; the free one's is recorded only where
            // the bound point had none.
            if (row.points[i].failure.empty()) row.points[i].failure = f.points[i].failure;
        }
        // Errors are added linearly, not in quadrature, as in dsigma_dQ2_band.
        row.error += w_free_ * f.error;
        return row;
    }
    std::string sigma_rule_name(Method rule) const override { return bound_->sigma_rule_name(rule); }
    std::string sigma_rule_legend(Method rule) const override { return bound_->sigma_rule_legend(rule); }
    std::vector<std::string> sigma_notes(const std::vector<Method>& rules, double rtol) const override {
        std::vector<std::string> notes = bound_->sigma_notes(rules, rtol);
        if (free_)
            notes.push_back("the free protons: the free nucleon's adaptive sigma to rtol " + format_number(rtol));
        return notes;
    }
    std::string sigma_count_note(const std::vector<Method>& rules, long calls) const override {
        return bound_->sigma_count_note(rules, calls);
    }

    rfg::Integral d2sigma_dTdcos(double T, double cos_theta, const MuonSource& source, double rtol) const override {
        if (free_) return CrossSectionModel::d2sigma_dTdcos(T, cos_theta, source, rtol);
        return scaled(bound_->d2sigma_dTdcos(T, cos_theta, source, rtol), w_bound_);
    }
    rfg::Integral dsigma_dT(double T, const MuonSource& source, double rtol) const override {
        rfg::Integral out = scaled(bound_->dsigma_dT(T, source, rtol), w_bound_);
        if (free_) add(out, scaled(free_->dsigma_dT(T, source, rtol), w_free_));
        return out;
    }
    rfg::Integral dsigma_dcos(double cos_theta, const MuonSource& source, double rtol) const override {
        rfg::Integral out = scaled(bound_->dsigma_dcos(cos_theta, source, rtol), w_bound_);
        if (free_) add(out, scaled(free_->dsigma_dcos(cos_theta, source, rtol), w_free_));
        return out;
    }

private:
    template <class F>
    double free_part(F value, double Q2, double e_nu) const {
        // The range test comes before value() is called, so outside its range the free model
        // contributes zero without being evaluated.
        return free_ && free_->in_q2_range(Q2, e_nu) ? w_free_ * value() : 0.0;
    }
    // Value and absolute error take the same factor, so the relative error is unchanged; the
    // status passes through.
    static rfg::Integral scaled(rfg::Integral i, double w) {
        i.value *= w;
        i.abserr *= w;
        return i;
    }
    static void add(rfg::Integral& to, const rfg::Integral& i) {
        to.value += i.value;
        to.abserr += i.abserr;
        // Keeps the first nonzero status, so a problem in the bound integral is not overwritten by
        // the free one's.
        if (to.status == 0) to.status = i.status;
    }

    // bound_ must never be null, as the methods use it unchecked; free_ is null when no free
    // protons count.
    std::unique_ptr<CrossSectionModel> bound_, free_;
    // Multipliers on the inner results: plain counts per nucleus or molecule, fractions summing to
    // 1 per nucleon.
    double w_bound_, w_free_;
    std::string per_words_;
};

}  // namespace

// Wraps the model that make builds. The wrapper keeps the caller's config, with the compound as
// target, while the bound model gets a copy naming the nucleus.
std::unique_ptr<CrossSectionModel> on_target(const ModelConfig& config,
                                             std::unique_ptr<CrossSectionModel> (*make)(const ModelConfig&)) {
    const nucleus::Compound* compound = nucleus::find_compound(config.target);
    // A plain nucleus per nucleon would have weight 1, so it needs no wrapper. A compound is
    // wrapped even then, since its nucleus must be looked up and its free protons counted.
    if (!config.fermi_gas() || (!compound && config.per == "nucleon")) return make(config);
    ModelConfig bound_config = config;
    if (compound) bound_config.target = compound->nucleus;
    const nucleus::Target* t = nucleus::find_target(bound_config.target);
    if (!t) throw std::invalid_argument("'" + config.target + "' is not a target nucleus");
    const bool neutrino = config.isign < 0;
    // Neutrinos (negative isign) count the N neutrons, antineutrinos the Z protons plus the
    // compound's hydrogen. For CH2 that is 6 and 0 for neutrinos, 6 and 2 for antineutrinos.
    const int bound = neutrino ? t->N : t->Z, free = compound && !neutrino ? compound->hydrogen : 0;
    std::unique_ptr<CrossSectionModel> free_model;
    if (free > 0) {
        ModelConfig hydrogen = config;
        hydrogen.nuclear = "one";
        free_model = make_free_nucleon_model(hydrogen);
    }
    const std::string species = neutrino ? "neutron" : "proton";
    std::ostringstream words;
    double w_bound = bound, w_free = free;
    if (config.per == "nucleon") {
        // The cast avoids integer division, which would turn 6/8 into 0. Antineutrinos on CH2 get
        // 6/8 = 0.75 bound and 2/8 = 0.25 free, a mean over the target protons; neutrinos get 1
        // and 0.
        w_bound = static_cast<double>(bound) / (bound + free);
        w_free = static_cast<double>(free) / (bound + free);
        words << "target " << species << " of " << config.target << " (" << bound << " bound in " << t->name;
        if (free > 0) words << ", " << free << " free";
        words << ")";
    } else if (config.per == "nucleus") {
        words << "nucleus of " << t->name << " (" << bound << " target " << species << "s)";
    } else {
        // Any other value of per lands here and keeps the raw counts as weights, so antineutrinos
        // on CH2 give 6 times the bound result plus 2 times the free one.
        words << "molecule of " << config.target << " (" << bound << " bound target " << species << "s";
        if (free > 0) words << ", " << free << " free";
        words << ")";
    }
    return std::make_unique<TargetModel>(config, make(bound_config), std::move(free_model), w_bound, w_free,
                                         words.str());
}

}  // namespace compute
