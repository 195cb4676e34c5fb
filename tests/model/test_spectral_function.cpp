// The spectral-function grid: the reader against hand-written files of the
// community's format (and a table of malformed ones, each with its line and
// words), the writer's exact round trip, the number of nucleons against closed
// integrals, the interpolation against the bilinear formula, and the global
// Fermi gas on a grid against its closed form.  MeV, MeV/c, MeV^-4.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "qekit/model/SpectralFunction.h"

namespace {

using nucleus::SpectralFunction;
using Grid = SpectralFunction::Grid;

constexpr double pi = 3.14159265358979323846;

SpectralFunction parsed(const std::string& text) {
    std::istringstream in(text);
    return SpectralFunction::parse(in, "t.grid");
}

// Two energy bins of 10 MeV from 0 to 20 MeV, three momentum bins of
// 100 MeV/c from 0 to 300 MeV/c, the pairs of one block spread over two lines.
// Lines 1-10.
const std::vector<std::string> small_lines = {"2 3", "0 0",    "20 300",  "50",  "5 1e-6 15 2e-6",
                                              "150", "5 3e-6", "15 4e-6", "250", "5 0 15 5e-7"};

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// The small file with line `n` (from 1) replaced.
std::string small_with(int n, const std::string& line) {
    std::vector<std::string> lines = small_lines;
    lines[n - 1] = line;
    return joined(lines);
}

// The small grid as its lines state it.
void expect_small(const SpectralFunction& sf) {
    const Grid& g = sf.grid();
    EXPECT_EQ(g.n_E, 2);
    EXPECT_EQ(g.n_p, 3);
    EXPECT_EQ(g.E_min, 0.0);
    EXPECT_EQ(g.p_min, 0.0);
    EXPECT_EQ(g.E_max, 20.0);
    EXPECT_EQ(g.p_max, 300.0);
    EXPECT_EQ(g.p, (std::vector<double>{50, 150, 250}));
    EXPECT_EQ(g.E, (std::vector<double>{5, 15}));
    EXPECT_EQ(g.S, (std::vector<double>{1e-6, 2e-6, 3e-6, 4e-6, 0, 5e-7}));
    EXPECT_EQ(sf.delta_p(), 100.0);
    EXPECT_EQ(sf.delta_E(), 10.0);
    // 4 pi Delta p Delta E sum_p p^2 sum_E S = 4 pi 1000 (2500 3e-6 + 22500 7e-6 + 62500 5e-7)
    //   = 4 pi 196.25.
    EXPECT_NEAR(sf.nucleons(), 4.0 * pi * 196.25, 1e-12 * 4.0 * pi * 196.25);
}

// The same grid however its numbers are laid out: the reader takes words, not
// lines, after a byte-order mark, with CR LF line ends, blank lines and
// Fortran's D exponents.
TEST(SpectralFunctionRead, TheFormatIsReadWordByWord) {
    const std::vector<std::pair<const char*, std::string>> layouts = {
        {"as written", joined(small_lines)},
        {"one line", "2 3 0 0 20 300 50 5 1e-6 15 2e-6 150 5 3e-6 15 4e-6 250 5 0 15 5e-7"},
        {"every number on its own line, no final newline",
         "2\n3\n0\n0\n20\n300\n50\n5\n1e-6\n15\n2e-6\n150\n5\n3e-6\n15\n4e-6\n250\n5\n0\n15\n5e-7"},
        {"CR LF, tabs, blank lines, a byte-order mark",
         "\xEF\xBB\xBF"
         "2\t3\r\n\r\n0 0\r\n20 300\r\n50\r\n5 1e-6 15 2e-6\r\n\r\n150\r\n5 3e-6\r\n15 4e-6\r\n250\r\n5 0 15 5e-7\r\n"},
        {"Fortran exponents and signs",
         "+2 3\n0.0 -0\n2.0D+01 3.0d2\n5.0e1\n5 1.0D-06 15 2.0E-6\n150\n5 3e-6\n15 4e-6\n250\n5 0 15 .5e-6\n"},
    };
    for (const auto& [what, text] : layouts) {
        SCOPED_TRACE(what);
        expect_small(parsed(text));
    }
}

// Each malformed file names its line and says what was expected and found.
TEST(SpectralFunctionRead, MalformedFilesNameTheLineAndTheProblem) {
    struct Case {
        const char* what;
        std::string text;
        int line;
        std::vector<std::string> words;
    };
    std::vector<std::string> truncated(small_lines.begin(), small_lines.end() - 1);
    truncated.push_back("5 0 15");
    std::vector<std::string> zero = small_lines;
    zero[4] = "5 0 15 0", zero[6] = "5 0", zero[7] = "15 0.0", zero[9] = "5 0 15 0e-3";
    const std::vector<Case> cases = {
        {"empty file", "", 1, {"empty file", "n_E n_p"}},
        {"blank lines only", "\n  \n\t\n", 1, {"empty file"}},
        {"truncated inside the last block", joined(truncated), 10, {"S of pair 2 of 2 in block 3", "end of the file"}},
        {"truncated in the edges", "2 3\n0 0\n20\n", 3, {"expected p_max", "end of the file"}},
        {"truncated after the counts", "2 3\n", 1, {"expected E_min", "end of the file"}},
        {"a count of zero", small_with(1, "0 3"), 1, {"n_E", "positive integer", "found '0'"}},
        {"a count not an integer", small_with(1, "2 3.0"), 1, {"n_p", "positive integer", "found '3.0'"}},
        {"a count beyond an int", small_with(1, "2 4294967296"), 1, {"n_p", "positive integer", "'4294967296'"}},
        {"a negative count", small_with(1, "-2 3"), 1, {"n_E", "positive integer", "'-2'"}},
        {"a letter for an S", small_with(7, "5 x"), 7, {"expected S of pair 1 of 2 in block 2", "'x'", "not a number"}},
        {"a letter for an energy", small_with(8, "E15 4e-6"), 8, {"energy of pair 2 of 2 in block 2", "'E15'"}},
        {"hexadecimal", small_with(4, "0x32"), 4, {"momentum of block 1 of 3", "'0x32'", "not a number"}},
        {"nan", small_with(7, "5 nan"), 7, {"'nan'", "not a finite number"}},
        {"a number beyond a double", small_with(3, "20 1e999"), 3, {"p_max", "'1e999'", "not a finite number"}},
        {"E_max equal to E_min", small_with(3, "0 300"), 3, {"E_max = 0 MeV is not above E_min = 0 MeV"}},
        {"E_max below E_min", small_with(2, "30 0"), 3, {"E_max = 20 MeV is not above E_min = 30 MeV"}},
        {"p_max below p_min", small_with(3, "20 -5"), 3, {"p_max = -5 MeV/c is not above p_min = 0 MeV/c"}},
        {"a negative p_min", small_with(2, "0 -10"), 2, {"p_min = -10 MeV/c is negative"}},
        {"a negative S", small_with(8, "15 -4e-6"), 8, {"S = -4e-06 MeV^-4 at p = 150 MeV/c, E = 15 MeV is negative"}},
        {"a momentum centre beyond its bin",
         small_with(6, "210"),
         6,
         {"momentum centre 2, p = 210 MeV/c, is outside its bin [100, 200) MeV/c"}},
        {"a momentum centre at its bin's upper edge",
         small_with(9, "300"),
         9,
         {"momentum centre 3", "outside its bin [200, 300)"}},
        {"momenta not increasing", small_with(6, "40"), 6, {"momentum centre 2", "does not follow 50 MeV/c upwards"}},
        {"an energy centre beyond its bin",
         small_with(5, "5 1e-6 20 2e-6"),
         5,
         {"energy centre 2, E = 20 MeV, is outside its bin [10, 20) MeV"}},
        {"an energy that changes between blocks",
         small_with(8, "15.5 4e-6"),
         8,
         {"energy of pair 2 of 2 in block 2, E = 15.5 MeV, differs from 15 MeV"}},
        {"an energy that changes by 2e-6 of a bin",
         small_with(10, "5 0 15.00002 5e-7"),
         10,
         {"pair 2 of 2 in block 3", "differs from 15 MeV"}},
        {"a number after the last block",
         joined(small_lines) + "\n0.5\n",
         12,
         {"trailing text '0.5'", "last of the 3"}},
        {"a word after the last block", small_with(10, "5 0 15 5e-7 end"), 10, {"trailing text 'end'"}},
        {"every S zero", joined(zero), 10, {"every S of the 2 x 3 grid is zero"}},
        {"a sum beyond a double", small_with(10, "5 0 15 1e306"), 10, {"integrates to inf nucleons"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            parsed(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            const std::string start = "t.grid:" + std::to_string(c.line) + ": ";
            EXPECT_EQ(message.compare(0, start.size(), start), 0) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            for (const std::string& w : c.words)
                EXPECT_NE(message.find(w), std::string::npos) << w << " in " << message;
        }
    }
    // An energy within 1e-6 of a bin of the first block's is that energy.
    const SpectralFunction close = parsed(small_with(10, "5 0 15.000005 5e-7"));
    EXPECT_EQ(close.grid().E[1], 15.0);
}

// A file is named by its path in every message; one that cannot be opened says so.
TEST(SpectralFunctionRead, AFileIsNamedByItsPath) {
    const std::string path = ::testing::TempDir() + "qekit_sf_named_by_path.grid";
    {
        std::ofstream out(path);
        out << small_with(3, "0 300");
    }
    try {
        SpectralFunction::read(path);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(path + ":3: E_max = 0 MeV", 0), 0u) << e.what();
    }
    {
        std::ofstream out(path);
        out << joined(small_lines);
    }
    const SpectralFunction sf = SpectralFunction::read(path);
    expect_small(sf);
    EXPECT_EQ(sf.source(), path);
    const std::string missing = ::testing::TempDir() + "qekit_sf_no_such_folder/none.grid";
    try {
        SpectralFunction::read(missing);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), missing + ": cannot be opened");
    }
}

// A grid made in memory meets the same checks, as std::invalid_argument
// naming its source.
TEST(SpectralFunctionGrid, AGridInMemoryIsHeldToTheReadersChecks) {
    Grid good;
    good.n_E = 2, good.n_p = 3, good.E_max = 20, good.p_max = 300;
    good.p = {50, 150, 250}, good.E = {5, 15}, good.S = {1e-6, 2e-6, 3e-6, 4e-6, 0, 5e-7};
    expect_small(SpectralFunction(good, "memory"));
    struct Case {
        const char* what;
        void (*change)(Grid&);
        const char* words;
    };
    const std::vector<Case> cases = {
        {"no energy bins", [](Grid& g) { g.n_E = 0; }, "n_E = 0 is not a positive number of bins"},
        {"one value of S short", [](Grid& g) { g.S.pop_back(); }, "needs 2 energies, 3 momenta and 6 values of S"},
        {"a momentum too many", [](Grid& g) { g.p.push_back(260); }, "found 2, 4 and 6"},
        {"a NaN edge", [](Grid& g) { g.E_min = std::nan(""); }, "E_min = nan is not finite"},
        {"p_max at p_min", [](Grid& g) { g.p_max = 0; }, "p_max = 0 MeV/c is not above p_min = 0 MeV/c"},
        {"a centre outside its bin", [](Grid& g) { g.p[0] = 100; }, "momentum centre 1, p = 100 MeV/c, is outside"},
        {"energies falling",
         [](Grid& g) {
             g.E = {5, 4};
         },
         "energy centre 2, E = 4 MeV, does not follow 5 MeV upwards"},
        {"an infinite S", [](Grid& g) { g.S[3] = HUGE_VAL; }, "S = inf MeV^-4 at p = 150 MeV/c, E = 15 MeV is not"},
        {"a negative S", [](Grid& g) { g.S[5] = -1e-300; }, "at p = 250 MeV/c, E = 15 MeV is negative"},
        {"every S zero", [](Grid& g) { g.S.assign(6, 0.0); }, "every S of the 2 x 3 grid is zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g = good;
        c.change(g);
        try {
            SpectralFunction(g, "memory");
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).rfind("memory: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
}

// write then parse gives back every double, bit for bit: awkward edges,
// centres off the middle of their bins, S from 0 through a subnormal to
// numbers of 17 digits.  The text follows the format line by line.
TEST(SpectralFunctionWrite, ParseOfWriteIsExact) {
    Grid g;
    g.n_E = 3, g.n_p = 4;
    g.E_min = 1.0 / 3.0, g.p_min = 0.1, g.E_max = 100.0 / 7.0, g.p_max = 1000.0 / 3.0;
    const double dE = (g.E_max - g.E_min) / 3, dp = (g.p_max - g.p_min) / 4;
    for (int i = 0; i < 3; ++i) g.E.push_back(g.E_min + (i + 0.5 + 0.1 * i) * dE / 1.3);
    for (int i = 0; i < 4; ++i) g.p.push_back(g.p_min + (i + 0.5) * dp * (1.0 + 1e-3 * std::sqrt(2.0 + i)));
    g.S = {0.0, 1.0 / 7.0 * 1e-7, 5e-324, 2.0 / 3.0 * 1e-9,      std::exp(-20.0), 1e-7 * pi,
           0.0, 1e-8 / 3.0,       1e-12,  std::sqrt(2.0) * 1e-8, 0.1 * 1e-6,      4.9406564584124654e-320};
    const SpectralFunction sf(g, "memory");
    std::ostringstream out;
    sf.write(out);
    const std::string text = out.str();

    const SpectralFunction back = parsed(text);
    const Grid& h = back.grid();
    EXPECT_EQ(h.n_E, g.n_E);
    EXPECT_EQ(h.n_p, g.n_p);
    EXPECT_EQ(h.E_min, g.E_min);
    EXPECT_EQ(h.p_min, g.p_min);
    EXPECT_EQ(h.E_max, g.E_max);
    EXPECT_EQ(h.p_max, g.p_max);
    EXPECT_EQ(h.p, g.p);
    EXPECT_EQ(h.E, g.E);
    EXPECT_EQ(h.S, g.S);
    EXPECT_EQ(back.nucleons(), sf.nucleons());

    // 1/3 and 0.1 to 17 significant digits; 3 + n_p (1 + n_E) lines, a pair a line.
    std::istringstream lines(text);
    std::vector<std::string> l;
    for (std::string s; std::getline(lines, s);) l.push_back(s);
    ASSERT_EQ(l.size(), 3u + 4u * (1u + 3u));
    EXPECT_EQ(l[0], "3 4");
    EXPECT_EQ(l[1], "0.33333333333333331 0.10000000000000001");
    EXPECT_EQ(l[3].find(' '), std::string::npos);
    ASSERT_NE(l[4].find(' '), std::string::npos);
    EXPECT_EQ(l[4].substr(l[4].find(' ') + 1), "0");
}

// sum 4 pi p^2 Delta p Delta E S against the integral of S in closed form.
// S = c exp(-p^2/p0^2) g(E): int_0^inf 4 pi p^2 exp(-p^2/p0^2) dp = pi^(3/2) p0^3.
// The midpoint sum of an even, rapidly falling integrand over centres
// symmetric about p = 0 errs by ~exp(-pi^2 p0^2/Delta p^2) (~1e-430 at
// Delta p = p0/10), its tail beyond 8 p0 by ~e^-64: the sum is the integral to
// rounding.  In E: flat (Delta E n_E), or a Gaussian of width w well inside the
// grid (sqrt(pi) w, the sum exact as well).
TEST(SpectralFunctionGrid, NucleonsIsTheIntegralOfS) {
    constexpr double p0 = 120.0, c = 3.0e-8, E0 = 50.0, w = 8.0;
    struct Case {
        const char* what;
        double (*g)(double E);
        double integral;  // of g over E, MeV
    };
    const std::vector<Case> cases = {
        {"flat in E", [](double) { return 1.0; }, 100.0},
        {"a Gaussian in E", [](double E) { return std::exp(-(E - E0) * (E - E0) / (w * w)); }, std::sqrt(pi) * w},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Grid g;
        g.n_E = 50, g.n_p = 80, g.E_max = 100.0, g.p_max = 8.0 * p0;
        for (int i = 0; i < g.n_p; ++i) g.p.push_back((i + 0.5) * p0 / 10.0);
        for (int i = 0; i < g.n_E; ++i) g.E.push_back((i + 0.5) * 2.0);
        for (double p : g.p)
            for (double E : g.E) g.S.push_back(c * std::exp(-p * p / (p0 * p0)) * k.g(E));
        const double expected = std::pow(pi, 1.5) * p0 * p0 * p0 * c * k.integral;
        EXPECT_NEAR(SpectralFunction(g, "gauss").nucleons(), expected, 1e-12 * expected);
    }
    // The centres as the file gives them, not the middles of the bins: the
    // small grid with its first momentum centre at 60 MeV/c.
    const double off = 4.0 * pi * 1000.0 * (3600.0 * 3e-6 + 22500.0 * 7e-6 + 62500.0 * 5e-7);
    EXPECT_NEAR(parsed(small_with(4, "60")).nucleons(), off, 1e-12 * off);
}

// A grid of a bilinear S = a + b p + c E + d p E at centres off the middle of
// their bins (uneven spacing): the interpolation gives the function itself.
Grid bilinear_grid() {
    Grid g;
    g.n_E = 4, g.n_p = 5, g.E_min = 10, g.E_max = 90, g.p_min = 0, g.p_max = 500;
    g.E = {12, 38, 51, 85};
    g.p = {30, 100, 260, 350, 499};
    for (double p : g.p)
        for (double E : g.E) g.S.push_back(1e-9 * (2.0 + 0.01 * p - 0.02 * E + 3e-4 * p * E));
    return g;
}
double bilinear(double p, double E) { return 1e-9 * (2.0 + 0.01 * p - 0.02 * E + 3e-4 * p * E); }

TEST(SpectralFunctionValue, ExactAtCentresBilinearBetweenHeldAtTheEdgesZeroOutside) {
    const SpectralFunction sf(bilinear_grid(), "bilinear");
    const Grid& g = sf.grid();
    // At every centre, the first and last included: the value itself, bit for bit.
    const SpectralFunction small = parsed(joined(small_lines));
    for (int ip = 0; ip < 3; ++ip)
        for (int iE = 0; iE < 2; ++iE)
            EXPECT_EQ(small.value(small.grid().p[ip], small.grid().E[iE]), small.grid().S[ip * 2 + iE]) << ip << iE;
    for (int ip = 0; ip < g.n_p; ++ip)
        for (int iE = 0; iE < g.n_E; ++iE) EXPECT_EQ(sf.value(g.p[ip], g.E[iE]), g.S[ip * g.n_E + iE]);
    // Between centres: the bilinear function, over every cell.
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 30; ++j) {
            const double p = 30.0 + i * (499.0 - 30.0) / 40.0, E = 12.0 + j * (85.0 - 12.0) / 30.0;
            EXPECT_NEAR(sf.value(p, E), bilinear(p, E), 1e-13 * bilinear(p, E)) << p << " " << E;
        }
    // Between an edge and the first or last centre: the value at the centre
    // nearest along that axis.
    struct Held {
        double p, E, p_held, E_held;
    };
    const std::vector<Held> held = {
        {0.0, 40.0, 30.0, 40.0},     {29.9, 40.0, 30.0, 40.0}, {499.5, 40.0, 499.0, 40.0}, {200.0, 10.0, 200.0, 12},
        {200.0, 89.99, 200.0, 85.0}, {0.0, 10.0, 30.0, 12.0},  {499.9, 89.9, 499.0, 85},   {15.0, 88.0, 30.0, 85.0},
    };
    for (const Held& h : held)
        EXPECT_NEAR(sf.value(h.p, h.E), bilinear(h.p_held, h.E_held), 1e-13 * bilinear(h.p_held, h.E_held))
            << h.p << " " << h.E;
    // Outside [E_min, E_max) x [p_min, p_max): zero, the upper edges included.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [p, E] : std::vector<std::pair<double, double>>{
             {-1e-9, 40}, {500, 40}, {200, 90}, {200, 9.999}, {1e9, 1e9}, {nan, 40}, {200, nan}, {-HUGE_VAL, 40}})
        EXPECT_EQ(sf.value(p, E), 0.0) << p << " " << E;
    EXPECT_GT(sf.value(std::nextafter(500.0, 0.0), std::nextafter(90.0, 0.0)), 0.0);
}

// The global gas on a grid: the delta in the energy bin holding E_B with its
// centre at E_B, the step on the momentum centres below p_F, and
// sum 4 pi p^2 Delta p Delta E S = nucleons.  With m centres (i + 1/2) Delta p
// below p_F, sum_i 4 pi p_i^2 Delta p = 4 pi Delta p^3 (m^3/3 - m/12), so the
// value in the bin is nucleons / (Delta E 4 pi Delta p^3 (m^3/3 - m/12)); for
// p_F = m Delta p that is the continuum's 3 nucleons/(4 pi p_F^3 Delta E)
// divided by 1 - 1/(4 m^2).
TEST(SpectralFunctionGas, TheGlobalGasOnAGrid) {
    struct Case {
        double p_F, E_B, nucleons;
        int n_E, n_p;
        double E_max, p_max;
        int bin;    // the energy bin holding E_B
        int below;  // the momentum centres below p_F
    };
    const std::vector<Case> cases = {
        {225, 25, 6, 40, 80, 300, 800, 3, 22},       // E_B inside bin [22.5, 30), p_F on a centre
        {220, 34, 6, 100, 110, 100, 440, 34, 55},    // E_B on a bin's lower edge, p_F = 55 Delta p
        {250, 0, 1, 10, 50, 50, 500, 0, 25},         // E_B = 0, the first bin's lower edge
        {221, 31, 16, 30, 60, 60, 600, 15, 22},      // E_B at a bin's middle
        {800, 299.9, 26, 40, 80, 300, 800, 39, 80},  // the last bins of both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("p_F " + std::to_string(c.p_F) + ", E_B " + std::to_string(c.E_B));
        const SpectralFunction sf = nucleus::global_gas_grid(c.p_F, c.E_B, c.nucleons, c.n_E, c.n_p, c.E_max, c.p_max);
        const Grid& g = sf.grid();
        const double dE = c.E_max / c.n_E, dp = c.p_max / c.n_p;
        ASSERT_EQ(g.n_E, c.n_E);
        ASSERT_EQ(g.n_p, c.n_p);
        EXPECT_EQ(g.E_min, 0.0);
        EXPECT_EQ(g.p_min, 0.0);
        EXPECT_DOUBLE_EQ(sf.nucleons(), c.nucleons);  // to rounding: the sum cannot always meet it
        const double m = c.below;
        const double S0 = c.nucleons / (dE * 4.0 * pi * dp * dp * dp * (m * m * m / 3.0 - m / 12.0));
        for (int iE = 0; iE < c.n_E; ++iE)
            EXPECT_NEAR(g.E[iE], iE == c.bin ? c.E_B : (iE + 0.5) * dE, 1e-12 * c.E_max) << iE;
        for (int ip = 0; ip < c.n_p; ++ip) {
            EXPECT_NEAR(g.p[ip], (ip + 0.5) * dp, 1e-12 * c.p_max);
            for (int iE = 0; iE < c.n_E; ++iE) {
                const double expected = iE == c.bin && ip < c.below ? S0 : 0.0;
                EXPECT_NEAR(g.S[ip * c.n_E + iE], expected, 1e-13 * S0) << ip << " " << iE;
            }
        }
        EXPECT_NEAR(sf.value(0.5 * dp, c.E_B), S0, 1e-13 * S0);
        if (c.below == 55) {
            const double continuum = 3.0 * c.nucleons / (4.0 * pi * c.p_F * c.p_F * c.p_F * dE);
            EXPECT_NEAR(S0 * (1.0 - 1.0 / (4.0 * m * m)), continuum, 1e-13 * continuum);
        }
    }
    // What the gas cannot be.
    struct Refused {
        double p_F, E_B, nucleons;
        int n_E, n_p;
        double E_max, p_max;
        const char* words;
    };
    const std::vector<Refused> refused = {
        {5, 25, 6, 40, 80, 300, 800, "p_F = 5 MeV/c is not in (5 MeV/c, the first momentum centre"},
        {0, 25, 6, 40, 80, 300, 800, "p_F = 0"},
        {801, 25, 6, 40, 80, 300, 800, "p_F = 801"},
        {225, -1, 6, 40, 80, 300, 800, "E_B = -1 MeV is not in [0, E_max = 300 MeV)"},
        {225, 300, 6, 40, 80, 300, 800, "E_B = 300 MeV"},
        {225, std::nan(""), 6, 40, 80, 300, 800, "E_B = nan"},
        {225, 25, 0, 40, 80, 300, 800, "nucleons 0 is not positive"},
        {225, 25, 6, 0, 80, 300, 800, "n_E and n_p must be positive"},
        {225, 25, 6, 40, 80, HUGE_VAL, 800, "E_max = inf"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.words);
        try {
            nucleus::global_gas_grid(r.p_F, r.E_B, r.nucleons, r.n_E, r.n_p, r.E_max, r.p_max);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(r.words), std::string::npos) << e.what();
        }
    }
}

// The summary line: n_E x n_p, the edges, the nucleons to 5 digits.
TEST(SpectralFunctionGrid, SummaryLine) {
    EXPECT_EQ(nucleus::global_gas_grid(225, 25, 6.00021, 40, 80, 300, 800).summary(),
              "40 x 80 grid, p 0-800 MeV/c, E 0-300 MeV, normalised to 6.0002 nucleons");
    // 4 pi 196.25 = 2466.150...
    // An edge written -0 is shown as 0.
    EXPECT_EQ(parsed(small_with(2, "-0 -0")).summary(),
              "2 x 3 grid, p 0-300 MeV/c, E 0-20 MeV, normalised to 2466.2 nucleons");
    EXPECT_EQ(parsed(joined(small_lines)).summary(),
              "2 x 3 grid, p 0-300 MeV/c, E 0-20 MeV, normalised to 2466.2 nucleons");
}

}  // namespace
