// Reference.cpp: what a fit's plot asks of the fit beside its result: the
// model at a reference axial mass, and the Delta chi^2 profiles.
#include <stdexcept>

#include "Session.h"
#include "qekit/confront/Chi2.h"
#include "qekit/fit/Request.h"

namespace fit {

FitResult reference_fit(const FitReport& report, double m_A) {
    const Session& s = *report.session;
    if (!s.parameters.contains("m_A")) throw std::invalid_argument("fit: m_A is not fitted");
    if (s.parameters.size() == 1) {
        // Nothing else to fit: each dataset's prediction at m_A, its
        // normalisation profiled.
        FitResult r;
        for (const DatasetTerm& term : s.terms) {
            TermResult tr;
            tr.prediction = confront::predict(*term.dataset, term.model({m_A}), s.options);
            const confront::Chi2Result c = confront::DatasetChi2(*term.dataset)(tr.prediction);
            for (double& x : tr.prediction) x *= c.norm;
            tr.chi2 = c.chi2;
            tr.norm = c.norm;
            tr.bins = static_cast<int>(tr.prediction.size());
            r.terms.push_back(tr);
        }
        return r;
    }
    // m_A held, the others fitted anew (no quadratic forms: no term of a
    // fit of m_A declares one; no profiles).
    std::vector<DatasetTerm> terms;
    for (const DatasetTerm& term : s.terms) terms.push_back({term.dataset, term.model});
    std::vector<ConstraintTerm> constraints;
    for (ConstraintTerm c : s.constraints) {
        c.prediction = nullptr;
        constraints.push_back(std::move(c));
    }
    ParameterSet held = s.parameters;
    held.fix("m_A", m_A);
    return Fitter(terms, held, s.options, constraints).fit(false);
}

std::vector<double> profile(const FitReport& report, std::size_t i, const std::vector<double>& at) {
    return report.session->fitter->profile(i, at, report.best(), report.result.chi2);
}

}  // namespace fit
