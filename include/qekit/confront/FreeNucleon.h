// FreeNucleon.h: the Llewellyn Smith cross-section of class Elastic as a
// CrossSection for the predictions.
#pragma once

#include "qekit/confront/Predict.h"
#include "qekit/model/Elastic.h"

namespace confront {

// dsigma/dQ2(Q2, E) = model.dsigma_dq2(-Q2, isign, E) (isign -1 neutrino, +1
// antineutrino), the range -q2_min(E) <= Q2 <= -q2_max(E), the model's
// threshold, and its energy form from three evaluations at E = e_from + 1,
// 2, 3 GeV (exact for the quadratic numerator; see EnergyForm).  The model is
// copied; every dsigma evaluation is counted.
CrossSection free_nucleon(const Elastic& model, int isign);

}  // namespace confront
