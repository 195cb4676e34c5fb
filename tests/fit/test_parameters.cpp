// The fit's parameters by name: fixed ones keep their value and leave the
// minimiser's list, the rest keep their order.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qekit/fit/Parameters.h"

namespace {

using fit::Parameter;
using fit::ParameterSet;

TEST(ParameterSet, FixedParametersLeaveTheFreeListAndKeepTheirValue) {
    ParameterSet set{{"m_A", 1.0, 0.05, 0.2, 5.0}, {"norm", 1.0, 0.02, 0.05, 20.0}, {"kappa", 1.0, 0.005, 0.9, 1.2}};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(set.index("norm"), 1u);
    EXPECT_EQ(set.index("p_F"), 3u);  // absent: size()
    EXPECT_EQ(set.place("kappa"), std::optional<std::size_t>(2));
    EXPECT_EQ(set.place("p_F"), std::nullopt);
    EXPECT_FALSE(set.contains("p_F"));
    set.fix("norm", 2.5);
    const std::vector<Parameter> free = set.free();
    ASSERT_EQ(free.size(), 2u);
    EXPECT_EQ(free[0].name, "m_A");
    EXPECT_EQ(free[1].name, "kappa");
    EXPECT_EQ(set.free_positions(), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(set.expand({1.1, 1.02}), (std::vector<double>{1.1, 2.5, 1.02}));
    const auto named = set.named({1.1, 1.02});
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[1].first, "kappa");
    EXPECT_EQ(named[1].second, 1.02);
    // A fixed value need not lie in the range (a reference held anywhere).
    set.fix("kappa", 0.5);
    EXPECT_EQ(set.expand({1.1}), (std::vector<double>{1.1, 2.5, 0.5}));
    // A held parameter keeps its place: models reading it by place see the
    // held value (the plot's reference fit holds m_A so).
    EXPECT_EQ(set.place("kappa"), std::optional<std::size_t>(2));
    EXPECT_TRUE(set.contains("kappa"));
    set.release("norm");
    set.release("kappa");
    EXPECT_EQ(set.expand({1.1, 0.9, 1.0}), (std::vector<double>{1.1, 0.9, 1.0}));
    EXPECT_THROW(set.fix("p_F", 0.2), std::invalid_argument);
    EXPECT_THROW(set.expand({1.0}), std::out_of_range);  // too few free values
}

TEST(ParameterSet, RefusesATwiceNamedParameterAndAnEmptyRange) {
    const struct Case {
        Parameter p;
        const char* message;
    } cases[] = {
        {{"m_A", 1.0, 0.05, 0.2, 5.0}, "fit: m_A is freed twice"},
        {{"a1", 6.0, 0.1, -5.0, 5.0}, "fit: a1 starts at 6 outside its range -5 to 5 (or the range or step is empty)"},
        {{"a1", 0.0, 0.1, 5.0, -5.0}, "fit: a1 starts at 0 outside its range 5 to -5 (or the range or step is empty)"},
        {{"a1", 0.0, 0.0, -5.0, 5.0}, "fit: a1 starts at 0 outside its range -5 to 5 (or the range or step is empty)"},
    };
    for (const Case& c : cases) {
        ParameterSet set{{"m_A", 1.0, 0.05, 0.2, 5.0}};
        try {
            set.add(c.p);
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(set.size(), 1u);
    }
}

}  // namespace
