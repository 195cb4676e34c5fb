// The ratio chi2 against closed forms: the dipole parametrization gives
// mu_p G_E^p/G_M^p = 1 at every Q2, so its chi2 is sum ((y - 1)/err)^2.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qekit/confront/RatioChi2.h"

namespace confront {
namespace {

using compute::Measurement;
using compute::Table;

TEST(RatioChi2, DipoleColumnIsTheClosedFormPerExperimentAndForAll) {
    const std::vector<Measurement> experiments{{"First", {0.5, 1.0}, {0.9, 0.8}, {0.1, 0.05}},
                                               {"Second", {2.0}, {1.1}, {0.2}}};
    const Table table = build_ratio_chi2_table(experiments, "");
    ASSERT_EQ(table.rows.size(), 3u);
    ASSERT_EQ(table.columns.at(1).name, "dipole");
    // First: (0.1/0.1)^2 + (0.2/0.05)^2 = 17 over 2 points; second: (0.1/0.2)^2 = 0.25; all: 17.25 / 3.
    const double expected[3][2] = {{1, 8.5}, {2, 0.25}, {0, 5.75}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(table.rows[k][0], expected[k][0]);
        EXPECT_NEAR(table.rows[k][1], expected[k][1], 1e-12);
    }
    EXPECT_NEAR(ratio_chi2("dipole", experiments[0]), 17.0, 1e-12);
}

// An experiment without points has no chi2/ndf (not 0, which would read as a
// perfect fit), nor has a point without a positive error.
TEST(RatioChi2, NoPointsOrAnErrorNotAboveZeroGiveNaN) {
    const Table table = build_ratio_chi2_table({Measurement{"Empty", {}, {}, {}}}, "");
    ASSERT_EQ(table.rows.size(), 2u);  // the experiment and all together
    for (const auto& row : table.rows)
        for (std::size_t j = 1; j < row.size(); ++j) EXPECT_TRUE(std::isnan(row[j])) << j;
    EXPECT_TRUE(std::isnan(ratio_chi2("dipole", Measurement{"Zero", {1.0}, {0.9}, {0.0}})));
}

}  // namespace
}  // namespace confront
