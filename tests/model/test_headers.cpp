// The installed headers other than Kit.h leave the global namespace to the
// program that includes them: it may define its own pi, M2, m_P, ... (a
// header bringing the model's constants in as global names would make these
// definitions conflict, and this file would not compile).
#include <gtest/gtest.h>

#include "qekit/model/Band.h"
#include "qekit/model/Elastic.h"
#include "qekit/model/FormFactorRegistry.h"
#include "qekit/model/KitConstants.h"
#include "qekit/model/MuonKinematics.h"
#include "qekit/model/NucleonConstants.h"
#include "qekit/model/Rfg.h"
#include "qekit/model/TrapezoidRefinement.h"
#include "qekit/model/ZExpansion.h"

const double pi = 3.0;
const double M2 = 1.0;
const double m_P = 1.0;
const double mu_p = 2.0;
const double mu_n = -2.0;
const double very_small = 0.0;
const double max_integ_times = 1.0;
double dabs(double x) { return x; }

namespace {

TEST(Headers, TheModelsConstantsAreQualifiedNames) {
    EXPECT_EQ(pi, 3.0);
    EXPECT_EQ(M2, 1.0);
    EXPECT_EQ(m_P, 1.0);
    EXPECT_EQ(mu_p, 2.0);
    EXPECT_EQ(mu_n, -2.0);
    EXPECT_EQ(very_small, 0.0);
    EXPECT_EQ(max_integ_times, 1.0);
    EXPECT_EQ(dabs(-1.0), -1.0);
    EXPECT_EQ(qekit::M2, qekit::m_P * qekit::m_P);
    EXPECT_EQ(qekit::dabs(-1.0), 1.0);
}

}  // namespace
