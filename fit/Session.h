// Session.h: what a fit's report keeps of the fit for the plot: the data
// the terms point at, the terms, the parameters and the fitter itself (its
// valleys and quadratic forms, which the profiles follow).
#pragma once

#include <memory>
#include <vector>

#include "qekit/confront/AxialConstraint.h"
#include "qekit/confront/Datasets.h"
#include "qekit/fit/Fitter.h"
#include "qekit/fit/Request.h"

namespace fit {

struct Session {
    std::vector<confront::Dataset> data;                    // reserved: the terms point into it
    std::vector<confront::FormFactorDataset> form_factors;  // likewise
    std::vector<DatasetTerm> terms;
    std::vector<ConstraintTerm> constraints;
    ParameterSet parameters;
    confront::PredictOptions options;
    std::unique_ptr<Fitter> fitter;
};

}  // namespace fit
