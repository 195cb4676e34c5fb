// Tables in cells of the muon's T and cos(theta): the reader refuses every
// malformed row with "file:line: problem"; MiniBooNE's two tables and the
// antineutrino-mode flux read with the unit factors their headers state; a
// fit naming them is refused until a model predicts their cells.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

#include "qekit/confront/Datasets.h"
#include "qekit/confront/FitSetup.h"
#include "qekit/confront/Readers.h"

namespace {

using namespace confront;

struct Bad {
    const char* name;
    std::string text;
    std::string message;  // the whole message
};
void PrintTo(const Bad& c, std::ostream* os) { *os << c.name; }

class MalformedCells : public ::testing::TestWithParam<Bad> {};

TEST_P(MalformedCells, IsRefusedWithFileLineAndProblem) {
    const Bad& c = GetParam();
    std::istringstream in(c.text);
    try {
        read_cells(in, "c.txt", 1e-3, 1e-4);
        FAIL() << "accepted";
    } catch (const ReadError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

const std::string good = "# cos_low cos_high T_low T_high value error\n-1 -0.9 0.2 0.3 289.2 349.8\n";

INSTANTIATE_TEST_SUITE_P(
    Cells, MalformedCells,
    ::testing::Values(
        Bad{"no_rows", "# only a comment\n\n", "c.txt: no data rows"},
        Bad{"five_columns", good + "0 0.1 0.2 0.3 5\n", "c.txt:3: 6 numbers expected, found 5"},
        Bad{"seven_columns", good + "0 0.1 0.2 0.3 5 1 2\n", "c.txt:3: 6 numbers expected, found 7"},
        Bad{"cos_inverted", good + "0.1 0 0.2 0.3 5 1\n",
            "c.txt:3: cell cos [0.1, 0] T [0.2, 0.3] GeV has its lower cos edge not below its upper"},
        Bad{"cos_zero_width", good + "0.1 0.1 0.2 0.3 5 1\n",
            "c.txt:3: cell cos [0.1, 0.1] T [0.2, 0.3] GeV has its lower cos edge not below its upper"},
        Bad{"t_inverted", good + "0 0.1 0.3 0.2 5 1\n",
            "c.txt:3: cell cos [0, 0.1] T [0.3, 0.2] GeV has its lower T edge not below its upper"},
        Bad{"cos_below_minus_one", "-1.1 -1 0.2 0.3 5 1\n",
            "c.txt:1: cell cos [-1.1, -1] T [0.2, 0.3] GeV reaches outside -1 <= cos <= 1"},
        Bad{"cos_above_one", "0.9 1.05 0.2 0.3 5 1\n",
            "c.txt:1: cell cos [0.9, 1.05] T [0.2, 0.3] GeV reaches outside -1 <= cos <= 1"},
        Bad{"negative_t", "0 0.1 -0.1 0.2 5 1\n",
            "c.txt:1: cell cos [0, 0.1] T [-0.1, 0.2] GeV has a negative kinetic energy"},
        Bad{"nan_value", "0 0.1 0.2 0.3 nan 1\n", "c.txt:1: 'nan' is not a finite number"},
        Bad{"inf_error", "0 0.1 0.2 0.3 5 inf\n", "c.txt:1: 'inf' is not a finite number"},
        Bad{"huge_edge", "0 0.1 0.2 1e999 5 1\n", "c.txt:1: '1e999' is not a finite number"},
        Bad{"word", "0 0.1 0.2 0.3 five 1\n", "c.txt:1: 'five' is not a number"},
        Bad{"negative_error", good + "0 0.1 0.2 0.3 5 -1\n", "c.txt:3: negative error -1"},
        Bad{"zero_error", good + "0 0.1 0.2 0.3 5 0\n", "c.txt:3: zero error"},
        Bad{"overlap", good + "-0.95 -0.85 0.25 0.35 5 1\n",
            "c.txt:3: cell cos [-0.95, -0.85] T [0.25, 0.35] GeV overlaps the cell cos [-1, -0.9] T [0.2, 0.3] "
            "GeV of line 2"},
        Bad{"same_cell_twice", good + "0 0.1 0.2 0.3 5 1\n" + "0 0.1 0.2 0.3 6 1\n",
            "c.txt:4: cell cos [0, 0.1] T [0.2, 0.3] GeV overlaps the cell cos [0, 0.1] T [0.2, 0.3] GeV of line 3"},
        Bad{"cell_inside_another", "0 0.5 0.2 1.0 5 1\n0.1 0.2 0.4 0.5 6 1\n",
            "c.txt:2: cell cos [0.1, 0.2] T [0.4, 0.5] GeV overlaps the cell cos [0, 0.5] T [0.2, 1] GeV of line 1"}),
    [](const ::testing::TestParamInfo<Bad>& info) { return std::string(info.param.name); });

// Cells that share an edge or a corner do not overlap; rows in any order.
TEST(Cells, NeighboursShareEdgesAndTheUnitFactorsApplyToEachColumn) {
    std::istringstream in(
        "0 0.1 0.3 0.4 40 50\n"   // right of the next one in T
        "0 0.1 0.2 0.3 20 30\n"   // shares T = 0.3 with the first
        "0.1 0.2 0.2 0.3 -2 7\n"  // shares cos = 0.1 with the second, a corner with the first
        "-1 -0.9 0 0.2 1 1\n");
    const CellTable c = read_cells(in, "c.txt", 1e-3, 1e-4);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c.t_lo[0], 0.3);
    EXPECT_EQ(c.cos_lo[2], 0.1);
    EXPECT_NEAR(c.value[1], 0.020, 1e-17);
    EXPECT_NEAR(c.error[1], 0.0030, 1e-18);
    EXPECT_NEAR(c.value[2], -0.002, 1e-18);  // a background-subtracted value may be negative
}

// The flux with a second beam component: the first content column is the
// flux, the other one is checked but not used.
TEST(Cells, FluxWithAWrongSignColumn) {
    std::istringstream in("# E_low E_high numubar numu\n0 0.5 1 7\n0.5 1.0 3 0\n");
    const Flux f = read_flux(in, "f.txt", FluxForm::content_per_bin_and_other);
    EXPECT_DOUBLE_EQ(f.density(0.25), 2.0);  // 1 per 0.5 GeV
    EXPECT_DOUBLE_EQ(f.density(0.75), 6.0);
    EXPECT_DOUBLE_EQ(f.total(), 4.0);
    const std::pair<std::string, std::string> refused[] = {
        {"0 0.5 1\n", "f.txt:1: 4 numbers expected, found 3"},
        {"0 0.5 1 -2\n", "f.txt:1: negative flux -2 in column 4"},
        {"0 0.5 -1 2\n", "f.txt:1: negative flux -1"},
    };
    for (const auto& [text, message] : refused) {
        std::istringstream bad(text);
        try {
            read_flux(bad, "f.txt", FluxForm::content_per_bin_and_other);
            ADD_FAILURE() << "accepted " << text;
        } catch (const ReadError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

Dataset shipped(const char* name) {
    return load_dataset(*find_dataset(name), std::string(QEKIT_NEUTRINO_DIR) + "/" + name);
}

// The cells of the shipped tables, checked by hand against the files' rows
// and the headers' units: the neutrino table's values are in 1e-41 cm^2/GeV
// but its errors in 1e-42, the antineutrino table's both in 1e-41; the
// predictions are in 1e-38 cm^2/GeV.
TEST(Cells, ShippedTablesReadInUnitsOf1e38) {
    const Dataset nu = shipped("miniboone2010_2d");
    ASSERT_EQ(nu.cells.size(), 137u);  // header: the 137 measured cells
    EXPECT_EQ(nu.data.size(), 0u);
    struct Cell {
        std::size_t index;
        double cos_lo, cos_hi, t_lo, t_hi, value, error;  // as in the file
    };
    const auto expect = [](const CellTable& c, const Cell& e, double value_unit, double error_unit) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(c.cos_lo[e.index], e.cos_lo);
        EXPECT_EQ(c.cos_hi[e.index], e.cos_hi);
        EXPECT_EQ(c.t_lo[e.index], e.t_lo);
        EXPECT_EQ(c.t_hi[e.index], e.t_hi);
        EXPECT_NEAR(c.value[e.index], e.value * value_unit, 1e-14 * e.value * value_unit);
        EXPECT_NEAR(c.error[e.index], e.error * error_unit, 1e-14 * e.error * error_unit);
    };
    // (289.2 +- 34.98) x 1e-41 = (0.2892 +- 0.03498) x 1e-38 cm^2/GeV, as the header spells out.
    expect(nu.cells, {0, -1.0, -0.9, 0.2, 0.3, 289.2, 349.8}, 1e-3, 1e-4);
    EXPECT_NEAR(nu.cells.value[0], 0.2892, 1e-15);
    EXPECT_NEAR(nu.cells.error[0], 0.03498, 1e-16);
    expect(nu.cells, {8, -0.7, -0.6, 0.4, 0.5, 0.164, 31.22}, 1e-3, 1e-4);
    expect(nu.cells, {136, 0.9, 1.0, 1.9, 2.0, 227.4, 3838}, 1e-3, 1e-4);
    EXPECT_NEAR(nu.flux.total(), 5.194e-10, 0.001 * 5.194e-10);  // header: integral over all bins

    const Dataset nubar = shipped("miniboone2013_2d");
    ASSERT_EQ(nubar.cells.size(), 78u);  // header: the 78 measured cells
    expect(nubar.cells, {0, -0.6, -0.5, 0.2, 0.3, 18.87, 16.58}, 1e-3, 1e-3);
    expect(nubar.cells, {5, -0.2, -0.1, 0.3, 0.4, 11.17, 8.052}, 1e-3, 1e-3);
    expect(nubar.cells, {77, 0.9, 1.0, 1.6, 1.7, 279.2, 226.3}, 1e-3, 1e-3);
    // Header of the antineutrino-mode flux: anti-nu_mu integral 2.928e-10, mean energy 0.664 GeV.
    double moment = 0.0;
    for (const FluxSegment& s : nubar.flux.segments) moment += s.phi_lo * 0.5 * (s.e_hi * s.e_hi - s.e_lo * s.e_lo);
    EXPECT_NEAR(nubar.flux.total(), 2.928e-10, 0.001 * 2.928e-10);
    EXPECT_NEAR(moment / nubar.flux.total(), 0.664, 0.0005);
}

// The cells are predicted by the Fermi gas only: a fit naming a table with
// any other nuclear model is refused before anything is read; a Q2 window
// selects no cells and is refused, the whole table kept without one.
TEST(Cells, FitOfATableNeedsTheFermiGasAndNoQ2Window) {
    for (const char* name : {"miniboone2010_2d", "miniboone2013_2d"}) {
        try {
            dataset_model(*find_dataset(name), ModelChoice{});
            ADD_FAILURE() << name << " accepted";
        } catch (const ChoiceRefused& e) {
            EXPECT_EQ(e.choice, ChoiceRefused::Choice::nuclear);
            EXPECT_EQ(std::string(e.what()), std::string(name) +
                                                 " is a table in T_mu and cos(theta_mu) on carbon, which the fit "
                                                 "predicts with the Fermi gas only");
        }
        ModelChoice rfg;
        rfg.nuclear = "rfg";
        const DatasetModel m = dataset_model(*find_dataset(name), rfg);
        EXPECT_EQ(m.isign, find_dataset(name)->isign);
        EXPECT_THROW(restrict_q2(shipped(name), 0.0, 10.0), std::invalid_argument);
        const Dataset whole = shipped(name);
        EXPECT_EQ(fit_selection(whole, 0.0, 10.0, 10.0).cells.size(), whole.cells.size());
        for (const auto& window : {std::pair<double, double>{0.1, 10.0}, {0.0, 1.0}})
            EXPECT_THROW(fit_selection(whole, window.first, window.second, 10.0), std::invalid_argument);
    }
}

}  // namespace
