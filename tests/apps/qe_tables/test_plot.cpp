// Plots: a real PNG and SVG when gnuplot is installed; the scripts handed to
// gnuplot (captions for a reader, distinct colours, log axes, marked
// published values) through a stand-in that keeps them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "FitPlot.h"
#include "Plot.h"
#include "qekit/compute/Config.h"
#include "qekit/compute/Grid.h"
#include "qekit/compute/Tables.h"

namespace qe_tables {
namespace {

std::string head_of(const std::string& file, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

TEST(Plot, FormatFromExtension) {
    EXPECT_EQ(plot_format("a.png"), "png");
    EXPECT_EQ(plot_format("dir.v2/A.SVG"), "svg");
    EXPECT_EQ(plot_format("a.pdf"), "");
    EXPECT_EQ(plot_format("png"), "");
}

TEST(Plot, WritesPngAndSvgWithGnuplot) {
    if (find_program("gnuplot").empty()) GTEST_SKIP() << "gnuplot is not installed";
    SigmaRequest request;
    request.models = {ModelConfig{}};
    request.methods = {Method::adaptive};
    request.points = 6;
    Table sigma = build_sigma_table(request).table;
    // A legend with a quote and gnuplot markup characters must not break
    // the script.
    sigma.columns[1].legend = "it's m_A^2 {x}";
    sigma.columns[1].literal_legend = true;
    sigma.data.push_back({"Lab 'A', 2005 (n_e)", {1.0, 10.0}, {0.9, 0.95}, {0.05, 0.1}});
    const std::string png = ::testing::TempDir() + "qe_tables_sigma.png";
    EXPECT_EQ(draw_plot(sigma, png), "");
    EXPECT_EQ(head_of(png, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    const Table ff = build_ff_table(ModelConfig{}, make_grid(0.0, 3.0, 7, Spacing::linear));
    const std::string svg = ::testing::TempDir() + "qe_tables_ff.svg";
    EXPECT_EQ(draw_plot(ff, svg), "");
    EXPECT_NE(head_of(svg, 400).find("<svg"), std::string::npos);
    std::remove(png.c_str());
    std::remove(svg.c_str());
}

// A band column is drawn as a shaded area under its curve, not as a curve.
TEST(Plot, BandsAreShaded) {
    if (find_program("gnuplot").empty()) GTEST_SKIP() << "gnuplot is not installed";
    ModelConfig config;
    config.axial = "zexp_hydrogen";
    SigmaRequest request;
    request.models = {config};
    request.methods = {Method::adaptive, Method::midpoint};
    request.points = 5;
    request.band = true;
    for (const Table& table :
         {build_sigma_table(request).table,
          build_ff_table(config, make_grid(0.0, 3.0, 7, Spacing::linear), Spacing::linear, true)}) {
        const std::string svg = ::testing::TempDir() + "qe_tables_band.svg";
        EXPECT_EQ(draw_plot(table, svg), "");
        std::ifstream in(svg);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("fill-opacity"), std::string::npos) << table.title;
        EXPECT_EQ(text.str().find("_err"), std::string::npos) << table.title;  // no curve of its own
        std::remove(svg.c_str());
    }
}

TEST(Plot, UnwritableFileIsAMessage) {
    if (find_program("gnuplot").empty()) GTEST_SKIP() << "gnuplot is not installed";
    const Table ff = build_ff_table(ModelConfig{}, make_grid(0.0, 3.0, 3, Spacing::linear));
    const std::string message = draw_plot(ff, "/nonexistent/dir/ff.png");
    EXPECT_EQ(message.rfind("cannot draw /nonexistent/dir/ff.png", 0), 0u) << message;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A stand-in for gnuplot named `name`: it keeps the script it reads in
// `capture` and writes a small file where the script sets its output.
std::string fake_gnuplot(const std::string& name, const std::string& capture) {
    const std::string path = ::testing::TempDir() + name + ".sh";
    std::ofstream out(path);
    out << "#!/bin/sh\ntee '" << capture << "'"
        << R"( | sed -n "s/^set output [\"']\(.*\)[\"']$/\1/p" | while IFS= read -r f; do echo plot > "$f"; done)"
        << '\n';
    out.close();
    chmod(path.c_str(), 0755);
    return path;
}

// The script qe_tables hands to gnuplot for `args` (which end in --plot FILE).
std::string script_of(const std::string& name, std::vector<std::string> args, Environment env = {}) {
    const std::string capture = ::testing::TempDir() + name + ".gp";
    std::remove(capture.c_str());
    env.gnuplot = fake_gnuplot(name, capture);
    const std::string file = ::testing::TempDir() + name + ".svg";
    args.push_back("--plot");
    args.push_back(file);
    const CliRun r = run_cli(args, env);
    EXPECT_EQ(r.status, 0) << r.err;
    std::remove(file.c_str());
    return read_file(capture);
}

// The colour of every curve and data set of the first plot command of a
// script, resolved as gnuplot does: an explicit "lc rgb", else the colour of
// the linetype named by "lt", else of the element's place in the command
// (linetypes repeat after "set linetype cycle").  Shaded bands, which
// share their curve's colour, and functions are left out.
std::vector<std::string> element_colours(const std::string& script) {
    std::map<int, std::string> linetype;
    int cycle = 0;
    std::istringstream lines(script);
    std::string plot;
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, m, std::regex("^set linetype (\\d+) lc rgb '(#[0-9a-f]{6})'")))
            linetype[std::stoi(m[1])] = m[2];
        if (std::regex_search(line, m, std::regex("^set linetype cycle (\\d+)"))) cycle = std::stoi(m[1]);
        if (line.rfind("plot ", 0) == 0) {
            plot = line.substr(5);
            break;
        }
    }
    std::vector<std::string> colours;
    int place = 0;
    for (std::size_t at = plot.find("'-'"); at != std::string::npos;) {
        const std::size_t next = plot.find("'-'", at + 3);
        const std::string element = plot.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
        ++place;
        if (element.find("filledcurves") != std::string::npos) continue;
        if (std::regex_search(element, m, std::regex("lc rgb '(#[0-9a-f]{6})'"))) {
            colours.push_back(m[1]);
            continue;
        }
        int lt = place;
        if (std::regex_search(element, m, std::regex(" lt (\\d+)"))) lt = std::stoi(m[1]);
        if (cycle > 0) lt = (lt - 1) % cycle + 1;
        colours.push_back(linetype.count(lt) ? linetype[lt] : "linetype " + std::to_string(lt));
    }
    return colours;
}

bool all_different(const std::vector<std::string>& items) {
    return std::set<std::string>(items.begin(), items.end()).size() == items.size();
}

TEST(PlotColours, NoTwoCurvesOrDataSetsShareOne) {
    // The shipped ratio plot: seven parametrizations, four experiments.
    Environment env;
    env.data_file = std::string(QEKIT_EXAMPLES_DIR) + "/ratio_p.dat";
    env.plot_list = std::string(QEKIT_EXAMPLES_DIR) + "/ratio_p_plot.txt";
    const std::vector<std::string> shipped = element_colours(script_of("ratio_colours", {"ratio"}, env));
    EXPECT_EQ(shipped.size(), 11u);
    EXPECT_TRUE(all_different(shipped));
    // The seven proton parametrizations with 6 and with 14 experiments: more
    // than any fixed palette of eight.
    for (std::size_t experiments : {6u, 14u}) {
        std::vector<Measurement> data;
        for (std::size_t k = 0; k < experiments; ++k)
            data.push_back({"experiment " + std::to_string(k), {1.0, 2.0}, {0.9, 0.8}, {0.05, 0.05}});
        const Table table = build_ratio_table(make_grid(0.0, 10.0, 11, Spacing::linear), data, "");
        const std::vector<std::string> colours = element_colours(plot_script(table, "x.png", "png"));
        EXPECT_EQ(colours.size(), table.columns.size() - 1 + experiments);
        EXPECT_TRUE(all_different(colours)) << experiments << " experiments";
    }
    const std::vector<std::string> many = distinct_colours(60);
    ASSERT_EQ(many.size(), 60u);
    EXPECT_TRUE(all_different(many));
    for (const std::string& c : many) EXPECT_TRUE(std::regex_match(c, std::regex("#[0-9a-f]{6}"))) << c;
}

TEST(PlotCaption, WrittenForAReader) {
    ModelConfig modern;
    modern.nuclear = "one";
    modern.gep = modern.gen = modern.gmp = modern.gmn = "BBBA05";
    modern.lepton = "mu";
    modern.m_l = muon_mass;
    modern.V_ud = 0.97373;
    ModelConfig anti = modern;
    anti.isign = +1;
    ModelConfig gas;
    gas.nuclear = "rfg";
    gas.gep = gas.gmp = gas.gmn = "dipole";
    gas.lepton = "mu";
    gas.m_l = muon_mass;
    gas.gas.kappa = 1.007;
    ModelConfig zorv;
    zorv.gep = "Zorv_CS";
    zorv.axial = "zexp_deuterium";
    zorv.g_A = -1.2723;
    ModelConfig masses = ModelConfig{};
    struct Case {
        std::vector<ModelConfig> models;
        std::vector<std::string> shown;
    };
    ModelConfig m09 = masses, m12 = masses;
    m09.m_A = 0.9;
    m12.m_A = 1.2;
    const Case cases[] = {
        {{modern},
         {"ν_μ n → μ^- p, free nucleon", "BBBA05, m_A = 1.05 GeV, g_A = −1.23",
          "G_F^2|V_{ud}|^2 (|V_{ud}| = 0.97373)"}},
        {{anti}, {"ν̄_μ p → μ^+ n, free nucleon"}},
        {{gas},
         {"ν_μ n → μ^- p in a relativistic Fermi gas, per neutron", "dipole G@^p_E, G@^p_M, G@^n_M; G@^n_E = 0",
          "relativistic Fermi gas: p_F = 0.22 GeV, E_B = 0.034 GeV, κ = 1.007"}},
        {{zorv},
         {"ν n → ℓ^- p (massless lepton), nuclear correction SinghD", "Zorv\\_CS G@^p_E; Olsson G@^p_M, G@^n_M",
          "F_A: z expansion fitted to deuterium (Meyer et al. 2016), g_A = −1.2723", "G_F^2 × 0.9737"}},
        {{m09, masses, m12}, {"m_A = 0.9, 1.05, 1.2 GeV"}},
    };
    for (const Case& c : cases) {
        std::string caption;
        for (const std::string& line : plot_caption(c.models)) caption += line + "\n";
        for (const std::string& text : c.shown) EXPECT_NE(caption.find(text), std::string::npos) << caption;
        // Program text stays in the table headers.
        for (const char* word : {"isign", "original model", "G_E^p", "nuclear one", "kappa"})
            EXPECT_EQ(caption.find(word), std::string::npos) << word << " in " << caption;
        EXPECT_EQ(caption.find("per neutron") != std::string::npos, c.models[0].fermi_gas()) << caption;
    }
}

// Every plot of a table carries the reader's caption, not the header lines.
TEST(PlotCaption, ReachesEveryPlot) {
    const std::vector<std::vector<std::string>> runs = {
        {"--lepton", "mu", "sigma", "--points", "3"},
        {"--lepton", "mu", "dsigma", "--points", "3"},
        {"--nuclear", "rfg", "--lepton", "mu", "--kappa", "1.007", "dsigma", "--points", "3", "--variable", "Q2QE"},
        {"--nuclear", "rfg", "--lepton", "mu", "sigma", "--points", "3", "--emax", "2"},
    };
    for (const auto& args : runs) {
        const std::string script = script_of("caption", args);
        EXPECT_NE(script.find("ν_μ n → μ^- p"), std::string::npos) << script;
        EXPECT_EQ(script.find("isign"), std::string::npos) << script;
        EXPECT_EQ(script.find("original model"), std::string::npos) << script;
        if (args[0] == "--nuclear") {
            EXPECT_NE(script.find("p_F = 0.22 GeV, E_B = 0.034 GeV, κ = "), std::string::npos) << script;
            EXPECT_NE(script.find("per neutron"), std::string::npos) << script;
        }
        if (std::find(args.begin(), args.end(), "Q2QE") != args.end()) {
            EXPECT_NE(script.find("set xlabel 'Q^2_{QE} [GeV^2]'"), std::string::npos) << script;
        }
    }
    const std::string ff = script_of("caption_ff", {"--gep", "Zorv_CS", "ff", "--points", "3"});
    EXPECT_NE(ff.find("Zorv\\\\_CS G@^p_E"), std::string::npos) << ff;  // shown with its underscore
}

// The 68.27% central interval of a Poisson mean against its definition:
// P(N >= n | lower) = P(N <= n | upper) = Phi(-1), the sums solved by
// bisection.
TEST(PlotCounts, PoissonIntervals) {
    const double tail = 0.5 * std::erfc(1.0 / std::sqrt(2.0));
    const auto at_most = [](int n, double mu) {
        double term = std::exp(-mu), sum = term;
        for (int k = 1; k <= n; ++k) sum += term *= mu / k;
        return sum;
    };
    const auto solve = [](auto f, double lo, double hi) {  // f increasing
        for (int i = 0; i < 200; ++i) (f(0.5 * (lo + hi)) > 0.0 ? hi : lo) = 0.5 * (lo + hi);
        return 0.5 * (lo + hi);
    };
    for (int n : {0, 1, 2, 5, 10, 50}) {
        const double upper = solve([&](double mu) { return tail - at_most(n, mu); }, 0.0, 200.0);
        const double lower =
            n == 0 ? 0.0 : solve([&](double mu) { return 1.0 - at_most(n - 1, mu) - tail; }, 0.0, 200.0);
        const std::pair<double, double> interval = poisson_interval(n);
        EXPECT_NEAR(interval.first, lower, 1e-9 * (1.0 + lower)) << n;
        EXPECT_NEAR(interval.second, upper, 1e-9 * upper) << n;
    }
    // Gehrels, ApJ 303 (1986) 336, Tables 1 and 2 (S = 1): 1.841; 0.173, 3.300.
    EXPECT_NEAR(poisson_interval(0).second, 1.841, 5e-4);
    EXPECT_NEAR(poisson_interval(1).first, 0.173, 5e-4);
    EXPECT_NEAR(poisson_interval(1).second, 3.300, 5e-4);
}

// Event counts on a log axis: a bin of one event shows its whole interval
// (the axis reaches below 0.173), an empty bin is drawn at its upper limit
// 1.841 with an arrow down, none is left out.
TEST(PlotCounts, EmptyAndSingleEventBinsShown) {
    const std::string script = script_of("anl", {"fit", "anl1982"});
    EXPECT_NE(script.find("set logscale y"), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(script, m, std::regex("set yrange \\[([0-9.e+-]+):\\*\\]"))) << script;
    EXPECT_LT(std::stod(m[1]), 0.1727);
    EXPECT_GT(std::stod(m[1]), 0.01);  // not squashed into a handful of decades of nothing
    // anl1982 has one empty bin (1.725-1.775 GeV^2) and several with one event.
    EXPECT_NE(script.find("with vectors"), std::string::npos);
    EXPECT_NE(script.find("\n1.75 1.84102"), std::string::npos) << script;
    EXPECT_NE(script.find(" 1 0.1727"), std::string::npos) << script;
}

// MINERvA's bins run from 0.0125 to 6 GeV^2: a log Q2 axis; MiniBooNE's
// start at 0 and ANL's span a factor of 28: linear.
TEST(PlotAxes, LogQ2WhereTheBinsCrowd) {
    const std::string minerva = script_of("minerva", {"fit", "minerva2023"});
    EXPECT_NE(minerva.find("set logscale x\n"), std::string::npos);
    EXPECT_TRUE(crowded_at_small_q2({0.0125, 0.025, 2.0, 4.0}, {0.025, 0.0375, 4.0, 6.0}));
    EXPECT_FALSE(crowded_at_small_q2({0.0, 0.05}, {0.05, 2.0}));
    EXPECT_FALSE(crowded_at_small_q2({0.075, 1.0}, {1.0, 2.075}));
}

double number_after(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key);
    return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + key.size(), nullptr);
}

// The MiniBooNE figure: the Fermi gas fitted to MiniBooNE's dsigma/dQ2_QE,
// with the gas at m_A = 1.0 GeV, and the profile with 1.35 +- 0.17 GeV marked.
TEST(PlotFit, MiniBooNEFermiGas) {
    const std::vector<std::string> args{"--nuclear", "rfg",   "--kappa", "1.007", "--gep",   "dipole", "--gmp",
                                        "dipole",    "--gmn", "dipole",  "--ga",  "-1.2723", "fit",    "miniboone2010"};
    const std::string script = script_of("miniboone", args);
    const CliRun table = run_cli(args);
    const double m_A = number_after(table.out, "# fit: m_A = ");
    const double minus = number_after(table.out, "# fit: m_A = " + format_number(m_A, 6) + " -");
    ASSERT_TRUE(std::isfinite(m_A) && std::isfinite(minus)) << table.out;
    // Title: the result, chi2/ndf and the configuration.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(script, m, std::regex("set multiplot [^\n]*title \"([^\n]*)\""))) << script;
    const std::string title = m[1];
    EXPECT_NEAR(number_after(title, "m_A = "), m_A, 5e-4) << title;
    EXPECT_NE(title.find("χ^2/ndf = "), std::string::npos) << title;
    EXPECT_NE(title.find("/16"), std::string::npos) << title;
    for (const char* text : {"p_F = 0.22 GeV", "E_B = 0.034 GeV", "κ = 1.007", "g_A = −1.2723", "dipole G@^p_E"})
        EXPECT_NE(title.find(text), std::string::npos) << text << " in " << title;
    // The data frame: Q2_QE, the data with shape errors, best fit and m_A = 1.0 GeV.
    EXPECT_NE(script.find("set xlabel \"Q^2_{QE} [GeV^2]\""), std::string::npos);
    EXPECT_NE(script.find("ν_μ n → μ^- p in a relativistic Fermi gas, per neutron"), std::string::npos);
    EXPECT_NE(script.find("shape errors; 10.7% normalisation not drawn"), std::string::npos);
    EXPECT_NE(script.find("\"m_A = 1.00 GeV, λ = "), std::string::npos);
    // Units in brackets everywhere.
    EXPECT_EQ(script.find("(GeV"), std::string::npos);
    // The profile: MiniBooNE's 1.35 +- 0.17 GeV marked as a line and a band,
    // both inside the range drawn; the Delta chi2 = 1 line labelled.
    EXPECT_NE(script.find("rect from first 1.18, graph 0 to first 1.52, graph 1"), std::string::npos) << script;
    EXPECT_NE(script.find("from first 1.35, graph 0 to first 1.35, graph 1"), std::string::npos);
    EXPECT_NE(script.find("MiniBooNE 2010: 1.35 ± 0.17 GeV"), std::string::npos);
    EXPECT_NE(script.find("\"Δχ^2 = 1\" at graph 0.02, first 1"), std::string::npos);
    EXPECT_NE(script.find(", 1 with lines"), std::string::npos);
    // The profile's points: Delta chi2 = 1 where the header's lower error
    // puts it, and a range that holds 1.18 to 1.52.
    const std::size_t last_plot = script.rfind("\nplot ");
    std::istringstream points(script.substr(script.find('\n', last_plot + 1) + 1));
    std::vector<std::pair<double, double>> profile;
    for (double x, y; points >> x >> y;) profile.push_back({x, y});
    ASSERT_GT(profile.size(), 20u);
    EXPECT_LE(profile.front().first, 1.18);
    EXPECT_GE(profile.back().first, 1.52);
    const double at = m_A - minus;
    for (std::size_t k = 1; k < profile.size(); ++k)
        if (profile[k - 1].first <= at && at <= profile[k].first) {
            const double t = (at - profile[k - 1].first) / (profile[k].first - profile[k - 1].first);
            EXPECT_NEAR(profile[k - 1].second + t * (profile[k].second - profile[k - 1].second), 1.0, 0.03);
        }
}

// ratio --chi2 --plot: one row per experiment by name, chi2/ndf on a log
// axis, every parametrization in a colour of its own, the line chi2/ndf = 1.
TEST(PlotRatioChi2, CategoricalChart) {
    Environment env;
    env.data_file = std::string(QEKIT_EXAMPLES_DIR) + "/ratio_p.dat";
    env.plot_list = std::string(QEKIT_EXAMPLES_DIR) + "/ratio_p_plot.txt";
    const std::string script = script_of("chi2", {"ratio", "--chi2"}, env);
    EXPECT_NE(script.find("set logscale x"), std::string::npos);
    EXPECT_NE(script.find("\"JLab Hall A recoil polarimetry\\nPunjabi et al., Phys. Rev. C 71 (2005) 055202\" 9"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("\"all experiments together\" 1"), std::string::npos);
    for (const std::string& name : gep_names().names)
        EXPECT_NE(script.find("title '" + name + "' noenhanced"), std::string::npos) << name;
    EXPECT_NE(script.find("title 'χ^2/ndf = 1'"), std::string::npos);
    std::vector<std::string> colours;
    std::smatch m;
    for (std::string rest = script;
         std::regex_search(rest, m, std::regex("with points pt \\d+ ps [0-9.]+ lc rgb '(#[0-9a-f]{6})'"));
         rest = m.suffix())
        colours.push_back(m[1]);
    EXPECT_EQ(colours.size(), gep_names().names.size());
    EXPECT_TRUE(all_different(colours));
}

// A limit: a profile without a Delta chi^2 = 1 crossing on one side is
// drawn with that error unbounded, and no number in the script is inf or nan.
TEST(PlotFit, OneSidedProfile) {
    FitPlot plot;
    plot.title = {"Fit: m_A = 0.3 −0.1 +∞ GeV"};
    FitFrame f;
    f.title = "counts";
    f.x_label = "Q^2 [GeV^2]";
    f.y_label = "events per bin";
    f.counts = true;
    f.lo = {0.1, 0.2};
    f.hi = {0.2, 0.3};
    f.value = {3.0, 0.0};
    f.fit = {2.5, 0.4};
    plot.frames.push_back(f);
    FitProfile p;
    p.name = "m_A";
    p.unit = "GeV";
    p.value = 0.3;
    p.error_minus = 0.1;
    p.error_plus = std::numeric_limits<double>::infinity();
    p.points = {{0.2, 1.0}, {0.3, 0.0}, {0.6, 0.5}};
    plot.profiles.push_back(p);
    const std::string script = fit_plot_script(plot, "x.svg", "svg");
    EXPECT_NE(script.find("m_A = 0.3 −0.1 +∞ GeV"), std::string::npos) << script;
    for (const char* bad : {"inf", "nan"}) EXPECT_EQ(script.find(bad), std::string::npos) << bad << "\n" << script;
    if (find_program("gnuplot").empty()) GTEST_SKIP() << "gnuplot is not installed";
    const std::string svg = ::testing::TempDir() + "qe_tables_one_sided.svg";
    EXPECT_EQ(
        draw_script(
            [&](const std::string& out, const std::string& format) { return fit_plot_script(plot, out, format); }, svg),
        "");
    EXPECT_NE(read_file(svg).find("<svg"), std::string::npos);
    std::remove(svg.c_str());
}

// With the Hessian's errors alone (--errors hessian) the profile's legend
// gives the one symmetric error, named, never an unbounded side.
TEST(PlotFit, HessianErrorsAlone) {
    FitPlot plot;
    FitProfile p;
    p.name = "a1";
    p.value = 2.2198;
    p.error_minus = p.error_plus = 0.138;
    p.hessian = true;
    p.points = {{2.0, 2.5}, {2.2, 0.0}, {2.4, 1.7}};
    plot.profiles.push_back(p);
    const std::string script = fit_plot_script(plot, "x.svg", "svg");
    EXPECT_NE(script.find("this fit: a1 = 2.22 ± 0.14 (Hessian)"), std::string::npos) << script;
    for (const char* bad : {"∞", "−", "inf", "nan"}) EXPECT_EQ(script.find(bad), std::string::npos) << bad;
}

}  // namespace
}  // namespace qe_tables
