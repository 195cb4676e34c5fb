// Readers of fluxes, binned measurements and covariances: every malformed
// input is refused with "file:line: problem"; the shipped files read with
// the conventions and units their headers state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qekit/confront/Datasets.h"
#include "qekit/confront/Readers.h"

namespace {

using namespace confront;

const BinnedLayout counts{3, 2, {}};
const BinnedLayout value_error{4, 2, {3}};

enum class Reader { flux_bins, flux_points, flux_density_bins, counts, values, covariance2 };

struct Bad {
    const char* name;
    Reader reader;
    std::string text;
    std::string message;  // the whole message
};
void PrintTo(const Bad& c, std::ostream* os) { *os << c.name; }

void read(Reader reader, const std::string& text) {
    std::istringstream in(text);
    switch (reader) {
        case Reader::flux_bins:
            read_flux(in, "f.txt", FluxForm::content_per_bin);
            break;
        case Reader::flux_points:
            read_flux(in, "f.txt", FluxForm::density_points);
            break;
        case Reader::flux_density_bins:
            read_flux(in, "f.txt", FluxForm::density_per_bin);
            break;
        case Reader::counts:
            read_binned(in, "f.txt", counts);
            break;
        case Reader::values:
            read_binned(in, "f.txt", value_error);
            break;
        case Reader::covariance2:
            read_covariance(in, "f.txt", 2);
            break;
    }
}

class Malformed : public ::testing::TestWithParam<Bad> {};

TEST_P(Malformed, IsRefusedWithFileLineAndProblem) {
    const Bad& c = GetParam();
    try {
        read(c.reader, c.text);
        FAIL() << "accepted";
    } catch (const ReadError& e) {
        EXPECT_EQ(e.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, Malformed,
    ::testing::Values(
        Bad{"FluxRagged", Reader::flux_bins, "# E_low E_high flux\n0 0.1 1\n0.1 0.2\n",
            "f.txt:3: 3 numbers expected, found 2"},
        Bad{"FluxNotANumber", Reader::flux_bins, "0 0.1 1\n0.1 0.2 x1\n", "f.txt:2: 'x1' is not a number"},
        Bad{"FluxNumberWithTail", Reader::flux_bins, "0 0.1 1.5e\n", "f.txt:1: '1.5e' is not a number"},
        Bad{"FluxNotFinite", Reader::flux_bins, "0 0.1 inf\n", "f.txt:1: 'inf' is not a finite number"},
        Bad{"FluxOverflow", Reader::flux_bins, "0 0.1 1e999\n", "f.txt:1: '1e999' is not a finite number"},
        Bad{"FluxNegative", Reader::flux_bins, "0 0.1 1\n0.1 0.2 -0.5\n", "f.txt:2: negative flux -0.5"},
        Bad{"FluxBinsOverlap", Reader::flux_bins, "0 0.2 1\n0.1 0.3 1\n",
            "f.txt:2: bin [0.1, 0.3] overlaps or precedes the bin ending at 0.2"},
        Bad{"FluxBinsUnsorted", Reader::flux_bins, "0.5 0.6 1\n\n0.1 0.2 1\n",
            "f.txt:3: bin [0.1, 0.2] overlaps or precedes the bin ending at 0.6"},
        Bad{"FluxBinReversed", Reader::flux_bins, "0.2 0.1 1\n",
            "f.txt:1: bin [0.2, 0.1] has its lower edge not below its upper"},
        Bad{"FluxEmpty", Reader::flux_bins, "# only a comment\n\n", "f.txt: no flux values"},
        Bad{"FluxAllZero", Reader::flux_bins, "0 1 0\n1 2 0\n", "f.txt: the flux integrates to 0"},
        Bad{"DensityBinsTwoColumns", Reader::flux_density_bins, "# E_low E_high density\n8.95 10.9 6.38\n10.9 6.97\n",
            "f.txt:3: 3 numbers expected, found 2"},
        Bad{"DensityBinsNegative", Reader::flux_density_bins, "8.95 10.9 6.38\n10.9 13.3 -6.97\n",
            "f.txt:2: negative flux -6.97"},
        Bad{"DensityBinsOverlap", Reader::flux_density_bins, "8.95 10.9 6.38\n10.8 13.3 6.97\n",
            "f.txt:2: bin [10.8, 13.3] overlaps or precedes the bin ending at 10.9"},
        Bad{"DensityBinEmptyWidth", Reader::flux_density_bins, "8.95 10.9 6.38\n10.9 10.9 6.97\n",
            "f.txt:2: bin [10.9, 10.9] has its lower edge not below its upper"},
        Bad{"DensityBinsNegativeEnergy", Reader::flux_density_bins, "-1 10.9 6.38\n", "f.txt:1: negative energy -1"},
        Bad{"DensityBinsNotANumber", Reader::flux_density_bins, "8.95 10.9 6,38\n", "f.txt:1: '6,38' is not a number"},
        Bad{"DensityBinsAllZero", Reader::flux_density_bins, "8.95 10.9 0\n10.9 13.3 0\n",
            "f.txt: the flux integrates to 0"},
        Bad{"PointsUnsorted", Reader::flux_points, "1 1\n2 1\n2 3\n", "f.txt:3: energy 2 does not follow 2"},
        Bad{"PointsNegative", Reader::flux_points, "1 1\n2 -1e-6\n", "f.txt:2: negative flux -1e-06"},
        Bad{"PointsThreeColumns", Reader::flux_points, "1 1\n2 1 7\n", "f.txt:2: 2 numbers expected, found 3"},
        Bad{"PointsSingle", Reader::flux_points, "1 1\n", "f.txt: a flux given by points needs at least two of them"},
        Bad{"CountsNegative", Reader::counts, "0 0.1 5\n0.1 0.2 -1\n", "f.txt:2: negative event count -1"},
        Bad{"CountsOverlap", Reader::counts, "0 0.1 5\n0.05 0.2 1\n",
            "f.txt:2: bin [0.05, 0.2] overlaps or precedes the bin ending at 0.1"},
        Bad{"CountsNone", Reader::counts, "", "f.txt: no data rows"},
        Bad{"ValuesZeroError", Reader::values, "0 0.1 5 0\n", "f.txt:1: zero error"},
        Bad{"ValuesNegativeError", Reader::values, "0 0.1 5 -2\n", "f.txt:1: negative error -2"},
        Bad{"ValuesNegativeQ2", Reader::values, "-0.1 0.1 5 1\n", "f.txt:1: negative Q2 edge -0.1"},
        Bad{"CovarianceRagged", Reader::covariance2, "1 0\n0\n", "f.txt:2: 2 numbers expected, found 1"},
        Bad{"CovarianceTooFewRows", Reader::covariance2, "1 0\n", "f.txt: covariance has 1 rows, 2 expected"},
        Bad{"CovarianceTooManyRows", Reader::covariance2, "1 0\n0 1\n0 0\n",
            "f.txt: covariance has 3 rows, 2 expected"},
        Bad{"CovarianceTooWide", Reader::covariance2, "1 0 0\n0 1 0\n", "f.txt:1: 2 numbers expected, found 3"},
        Bad{"CovarianceAsymmetric", Reader::covariance2, "# c\n4 1\n1.5 9\n",
            "f.txt:3: not symmetric: element (2,1) = 1.5 but (1,2) = 1"},
        Bad{"CovarianceDiagonal", Reader::covariance2, "4 0\n0 0\n", "f.txt:2: diagonal element 2 is 0, not positive"},
        Bad{"CovarianceNotANumber", Reader::covariance2, "4 0\n0 nan\n", "f.txt:2: 'nan' is not a finite number"},
        // strtod reads 0x10 as 16 and stops at a NUL byte: neither is a decimal number of the file.
        Bad{"CountsHexadecimal", Reader::counts, "0 0.1 0x10\n", "f.txt:1: '0x10' is not a number"},
        Bad{"ValuesHexadecimalFloat", Reader::values, "0 0.1 0x1p3 1\n", "f.txt:1: '0x1p3' is not a number"},
        Bad{"CountsNulInsideNumber", Reader::counts,
            std::string("0 0.1 1\0"
                        "5\n",
                        9),
            "f.txt:1: '1?5' is not a number"},
        Bad{"FluxInfinitySpelledOut", Reader::flux_bins, "0 0.1 -Infinity\n",
            "f.txt:1: '-Infinity' is not a finite number"},
        // Finite but subnormal (below DBL_MIN = 2^-1022), or so small it rounds
        // to 0: refused as such, not as "not finite".
        Bad{"FluxSubnormal", Reader::flux_bins, "0 0.1 1\n0.1 0.2 1e-320\n",
            "f.txt:2: '1e-320' is nonzero but below 2.2250738585072014e-308, the smallest normal double, in "
            "magnitude"},
        Bad{"CovarianceUnderflow", Reader::covariance2, "4 -1e-400\n0 1\n",
            "f.txt:1: '-1e-400' is nonzero but below 2.2250738585072014e-308, the smallest normal double, in "
            "magnitude"},
        // An event count beyond what any bin of an experiment holds.
        Bad{"CountsAbsurd", Reader::counts, "0 0.1 5\n0.1 0.2 1e300\n",
            "f.txt:2: event count 1e+300 is above 1e+12, beyond any bin's count (the Poisson likelihood needs "
            "counts far below 2^53)"},
        // Symmetric with a positive diagonal, yet eigenvalues 9 and -1.
        Bad{"CovarianceNotPositiveDefinite", Reader::covariance2, "4 5\n5 4\n",
            "f.txt: the covariance is not positive definite (it has no Cholesky factor): it cannot weigh the bins"}),
    [](const ::testing::TestParamInfo<Bad>& info) { return std::string(info.param.name); });

// The smallest normal double and the largest count a bin may hold are
// numbers still: read as they stand.
TEST(Readers, SmallestNormalAndLargestCountAreNumbers) {
    std::istringstream flux("0 0.1 1\n0.1 0.2 2.2250738585072014e-308\n");
    EXPECT_EQ(read_flux(flux, "f.txt", FluxForm::density_per_bin).segments.at(1).phi_lo, 2.2250738585072014e-308);
    std::istringstream events("0 0.1 1e12\n0.1 0.2 0e-400\n");
    const Binned b = read_binned(events, "f.txt", counts);
    EXPECT_EQ(b.value, (std::vector<double>{1e12, 0.0}));
}

// A byte-order mark opening the file (as some editors write) is skipped;
// the numbers after it read as they stand.
TEST(Readers, ByteOrderMarkIsSkipped) {
    std::istringstream in("\xEF\xBB\xBF# Q2_low Q2_high events\n0 0.1 5\n0.1 0.2 7\n");
    const Binned b = read_binned(in, "f.txt", counts);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b.value[0], 5.0);
    EXPECT_EQ(b.value[1], 7.0);
    std::istringstream first_row(
        "\xEF\xBB\xBF"
        "4 1\n1 9\n");
    EXPECT_EQ(read_covariance(first_row, "c.txt", 2).a, (std::vector<double>{4, 1, 1, 9}));
}

// A unit factor applied while reading: a value that overflows with it is
// refused at its line, never passed on as inf; a covariance element likewise.
TEST(Readers, UnitFactorOverflowIsRefusedAtItsLine) {
    std::istringstream values("0 0.1 2 1\n0.1 0.2 1e300 1\n");
    try {
        read_binned(values, "f.txt", value_error, 1e38);
        FAIL() << "accepted";
    } catch (const ReadError& e) {
        EXPECT_STREQ(e.what(), "f.txt:2: value 1e+300 times the unit factor 1e+38 overflows");
    }
    std::istringstream errors("0 0.1 2 1e290\n");
    EXPECT_THROW(read_binned(errors, "f.txt", value_error, 1e38), ReadError);
    std::istringstream covariance("1e300 0\n0 1\n");
    try {
        read_covariance(covariance, "c.txt", 2, 1e10);
        FAIL() << "accepted";
    } catch (const ReadError& e) {
        EXPECT_STREQ(e.what(), "c.txt:1: element 1e+300 times the unit factor 1e+10 overflows");
    }
    std::istringstream fine("0 0.1 3 0.5\n");
    const Binned b = read_binned(fine, "f.txt", value_error, 1e38);
    EXPECT_EQ(b.value[0], 3e38);
    EXPECT_EQ(b.error[0], 0.5e38);
}

TEST(Readers, MissingFileIsNamed) {
    EXPECT_THROW(
        {
            try {
                read_flux_file("/nonexistent/flux.txt", FluxForm::content_per_bin);
            } catch (const ReadError& e) {
                EXPECT_STREQ(e.what(), "/nonexistent/flux.txt: cannot open");
                throw;
            }
        },
        ReadError);
}

// Content per bin becomes a density per GeV; a density per bin stays as it
// is (the same three columns, a different flux); points are joined linearly.
TEST(Readers, FluxConventions) {
    const char* three_columns = "# E_low E_high flux\n0.0 0.5 2\n0.5 1.5 4\n";
    std::istringstream bins(three_columns);
    const Flux b = read_flux(bins, "b", FluxForm::content_per_bin);
    EXPECT_DOUBLE_EQ(b.density(0.25), 4.0);
    EXPECT_DOUBLE_EQ(b.density(1.0), 4.0);
    EXPECT_DOUBLE_EQ(b.total(), 6.0);
    std::istringstream densities(three_columns);
    const Flux d = read_flux(densities, "d", FluxForm::density_per_bin);
    EXPECT_DOUBLE_EQ(d.density(0.25), 2.0);
    EXPECT_DOUBLE_EQ(d.density(1.0), 4.0);
    EXPECT_DOUBLE_EQ(d.density(1.6), 0.0);
    EXPECT_DOUBLE_EQ(d.total(), 5.0);  // 2 per GeV over 0.5 GeV, 4 per GeV over 1 GeV
    std::istringstream points("1 0\n3 4\n4 0\n");
    const Flux p = read_flux(points, "p", FluxForm::density_points);
    EXPECT_DOUBLE_EQ(p.density(2.0), 2.0);
    EXPECT_DOUBLE_EQ(p.density(3.5), 2.0);
    EXPECT_DOUBLE_EQ(p.density(5.0), 0.0);
    EXPECT_DOUBLE_EQ(p.total(), 6.0);  // triangle 3 GeV wide, 4 per GeV high
}

// Each shipped dataset reads; the numbers its header quotes come out, in the
// units of the predictions.
TEST(Datasets, ShippedFilesReadWithTheirHeadersFigures) {
    struct Expect {
        const char* name;
        std::size_t bins;
        double first_lo, last_hi;
        double value_sum;   // counts summed, or the first value in 1e-38 cm^2/GeV^2
        double flux_total;  // integral of phi dE in the file's units
    };
    const Expect table[] = {
        {"anl1982", 48, 0.075, 2.475, 1792.0, 0.0},          // header: counts sum to 1792
        {"bnl1981", 48, 0.09, 2.97, 1236.0, 0.0},            // header: counts sum to 1236
        {"fnal1983", 30, 0.05, 3.00, 354.0, 0.0},            // header: total 354, all 30 bins kept
        {"miniboone2010", 17, 0.0, 2.0, 0.7681, 5.194e-10},  // 7.681e-39 cm^2/GeV^2; flux 5.194e-10 /cm^2/POT
        {"minerva2023", 15, 0.0125, 6.0, 3.06, 5.18e-4},     // flux integral 5.18e-4 /m^2/POT (trapezoid)
    };
    for (const Expect& e : table) {
        SCOPED_TRACE(e.name);
        const DatasetInfo* info = find_dataset(e.name);
        ASSERT_NE(info, nullptr);
        const Dataset d = load_dataset(*info, std::string(QEKIT_NEUTRINO_DIR) + "/" + e.name);
        EXPECT_EQ(d.data.size(), e.bins);
        EXPECT_DOUBLE_EQ(d.data.lo.front(), e.first_lo);
        EXPECT_DOUBLE_EQ(d.data.hi.back(), e.last_hi);
        if (info->observable == Observable::event_rate) {
            double sum = 0.0;
            for (double n : d.data.value) sum += n;
            EXPECT_DOUBLE_EQ(sum, e.value_sum);
        } else {
            EXPECT_NEAR(d.data.value.front(), e.value_sum, 1e-12 * e.value_sum);
            EXPECT_NEAR(d.flux.total(), e.flux_total, 0.001 * e.flux_total);
        }
    }
    EXPECT_EQ(find_dataset("anl"), nullptr);
}

// The FNAL flux file gives a density per GeV on bins 0.6 to 4.1 GeV wide;
// its header quotes the integral over all bins, 271.5, and the mean energy,
// 34.5 GeV (both to their last digit).  Read as a content per bin, the same
// numbers would integrate to 166.9 with a mean of 34.3 GeV: the dataset's
// flux form is what gives the header's figures.
TEST(Datasets, FnalFluxDensityGivesTheHeadersIntegralAndMeanEnergy) {
    const DatasetInfo& info = *find_dataset("fnal1983");
    const Dataset d = load_dataset(info, std::string(QEKIT_NEUTRINO_DIR) + "/fnal1983");
    ASSERT_EQ(d.flux.segments.size(), 100u);
    double integral = 0.0, first_moment = 0.0;
    for (const FluxSegment& s : d.flux.segments) {
        // phi linear on [a, b]: integral of phi and of E phi by the trapezoid
        // and Simpson rules, exact for a line and for a parabola.
        const double a = s.e_lo, b = s.e_hi, w = b - a;
        integral += 0.5 * w * (s.phi_lo + s.phi_hi);
        const double mid = 0.5 * (a + b), phi_mid = 0.5 * (s.phi_lo + s.phi_hi);
        first_moment += w / 6.0 * (a * s.phi_lo + 4.0 * mid * phi_mid + b * s.phi_hi);
    }
    EXPECT_NEAR(integral, 271.5, 0.05);
    EXPECT_NEAR(first_moment / integral, 34.5, 0.05);
    EXPECT_EQ(d.flux.segments.front().e_lo, 8.95);  // no flux below the file's first edge
    EXPECT_EQ(d.flux.density(8.9), 0.0);
    EXPECT_EQ(d.flux.segments.back().e_hi, 198.0);
}

// The hydrogen covariance is in (1e-40 cm^2/GeV^2)^2: scaled to
// (1e-38 cm^2/GeV^2)^2, the square root of its diagonal is the quoted
// stat (+) sys error of each bin (to the 3-digit rounding of the files:
// 0.2%, and 1.51% in the last bin, where sqrt(0.194)/100 meets 0.004 (+) 0.002).  A wrong unit is off by a factor 100.
TEST(Datasets, HydrogenCovarianceDiagonalIsTheQuotedError) {
    const Dataset d = load_dataset(*find_dataset("minerva2023"), std::string(QEKIT_NEUTRINO_DIR) + "/minerva2023");
    ASSERT_EQ(d.covariance.n, d.data.size());
    for (std::size_t i = 0; i < d.data.size(); ++i) {
        const double tolerance = i + 1 == d.data.size() ? 0.02 : 0.002;
        EXPECT_NEAR(std::sqrt(d.covariance(i, i)) / d.data.error[i], 1.0, tolerance) << "bin " << i;
    }
}

// A dsigma file cut short by its last row: the message names it (and the
// covariance, with both sizes), instead of blaming the covariance alone.
TEST(Datasets, DataFileShorterThanItsCovarianceIsNamed) {
    const DatasetInfo& info = *find_dataset("minerva2023");
    const std::string from = std::string(QEKIT_NEUTRINO_DIR) + "/minerva2023/";
    const std::string dir = ::testing::TempDir() + "/qekit_truncated_minerva/";
    ASSERT_EQ(std::system(("mkdir -p " + dir + " && cp " + from + "* " + dir).c_str()), 0);
    // Drop the last data row (the last line that is not a comment).
    std::ifstream in(from + info.data_file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    while (!lines.empty() && (lines.back().empty() || lines.back()[0] == '#')) lines.pop_back();
    lines.pop_back();
    std::ofstream out(dir + info.data_file);
    for (const std::string& line : lines) out << line << '\n';
    out.close();
    try {
        load_dataset(info, dir);
        FAIL() << "accepted";
    } catch (const ReadError& e) {
        EXPECT_EQ(std::string(e.what()), dir + info.data_file + ": 14 bins, but its covariance " + dir +
                                             info.covariance_file +
                                             " is 15 x 15: one of the two files is cut short or has extra rows");
    }
}

}  // namespace
