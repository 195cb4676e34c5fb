// The tables against the model's own public functions and closed forms (the
// ratio table against the dedicated parametrization functions), and their
// text and CSV forms.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "qekit/compute/Config.h"
#include "qekit/compute/Grid.h"
#include "qekit/compute/MuonTables.h"
#include "qekit/compute/Parallel.h"
#include "qekit/compute/Tables.h"
#include "qekit/model/Band.h"
#include "qekit/model/Bbba05.h"
#include "qekit/model/Kelly.h"
#include "qekit/model/NucleonConstants.h"

namespace compute {
namespace {

TEST(Grid, EndsExactAndEvenSpacing) {
    const std::vector<double> log_grid = make_grid(0.1, 100.0, 7, Spacing::log);
    ASSERT_EQ(log_grid.size(), 7u);
    EXPECT_EQ(log_grid.front(), 0.1);
    EXPECT_EQ(log_grid.back(), 100.0);
    for (std::size_t i = 1; i < log_grid.size(); ++i)
        EXPECT_NEAR(log_grid[i] / log_grid[i - 1], std::sqrt(10.0), 1e-12);  // 3 decades in 6 steps
    const std::vector<double> lin = make_grid(0.0, 5.0, 11, Spacing::linear);
    for (std::size_t i = 0; i < lin.size(); ++i) EXPECT_NEAR(lin[i], 0.5 * i, 1e-13);
    EXPECT_EQ(make_grid(2.0, 9.0, 1, Spacing::log), std::vector<double>{2.0});
}

TEST(Config, NamesAreCheckedAgainstTheModelVocabularies) {
    // Every valid name is accepted and understood by the model (it would
    // stop the process otherwise).
    for (const std::string& n : nuclear_names().names) {
        EXPECT_EQ(check_name(nuclear_names(), n), "");
        ModelConfig c;
        c.nuclear = n;
        EXPECT_GT(c.make_elastic().dsigma_dq2(-0.5, -1, 1.0), 0.0);
    }
    for (const Vocabulary* v : {&gep_names(), &gen_names(), &gmp_names(), &gmn_names()})
        for (const std::string& n : v->names) EXPECT_EQ(check_name(*v, n), "") << n;
    ModelConfig all;
    for (const std::string& p : gep_names().names) {
        all.gep = all.gmp = p;
        for (const std::string& n : gen_names().names) {
            all.gen = n;
            for (const std::string& m : gmn_names().names) {
                all.gmn = m;
                ASSERT_FALSE(all.validate()) << all.validate()->detail;
                EXPECT_TRUE(std::isfinite(all.make_elastic().F_1_V(-1.0)));
            }
        }
    }

    // Near misses are refused, and the message lists the valid names.
    for (const std::string bad : {"singhd", "SinghD ", "", "Olsson", "one1"}) {
        const std::string message = check_name(nuclear_names(), bad);
        EXPECT_NE(message, "") << bad;
        EXPECT_NE(message.find("one, SinghD, Gatto"), std::string::npos) << message;
    }
    ModelConfig c;
    c.gmn = "Galster";  // a G_E^n name, not a G_M^n one
    const std::optional<fields::Problem> problem = c.validate();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->field, fields::Field::gmn);
    EXPECT_EQ(problem->detail.rfind("'Galster'", 0), 0u) << problem->detail;
}

TEST(Sigma, ModelRulesRowByRowForEachLeptonAndBothHelicities) {
    for (const std::string lepton : {"", "mu", "tau"}) {
        for (int isign : {-1, +1}) {
            ModelConfig config;
            config.lepton = lepton;
            config.m_l = lepton.empty() ? 0.0 : lepton_mass(lepton);
            config.isign = isign;
            SigmaRequest request;
            request.models = {config};
            request.methods = {Method::trapezoid, Method::midpoint};
            request.e_min = 0.5;
            request.e_max = 20.0;
            request.points = 4;
            request.threads = 2;
            const Table table = build_sigma_table(request).table;
            ASSERT_EQ(table.rows.size(), 4u);
            Elastic model = config.make_elastic();
            for (const std::vector<double>& row : table.rows) {
                const double e_nu = row[0];
                if (e_nu <= model.e_min()) {  // tau below 3.46 GeV
                    EXPECT_EQ(row[1], 0.0);
                    EXPECT_EQ(row[2], 0.0);
                    continue;
                }
                EXPECT_EQ(row[1], model.sigma(isign, e_nu)) << lepton << " E " << e_nu;
                EXPECT_EQ(row[2], model.sigma_old(isign, e_nu)) << lepton << " E " << e_nu;
            }
        }
    }
}

TEST(Sigma, AxialMassColumnsAndThreadCountDoNotChangeValues) {
    SigmaRequest request;
    for (double m_A : {0.9, 1.05, 1.35}) {
        ModelConfig c;
        c.m_A = m_A;
        request.models.push_back(c);
    }
    request.methods = {Method::midpoint, Method::adaptive};
    request.e_min = 0.2;
    request.e_max = 40.0;  // the midpoint sum is trusted to 1e-4 up to about 50 GeV
    request.points = 9;
    request.threads = 1;
    const SigmaOutcome one = build_sigma_table(request);
    request.threads = 3;
    const SigmaOutcome three = build_sigma_table(request);
    EXPECT_EQ(one.table.rows, three.table.rows);
    EXPECT_TRUE(one.failures.empty());
    EXPECT_GT(one.adaptive_calls, 0);
    ASSERT_EQ(one.table.columns.size(), 7u);
    EXPECT_EQ(one.table.columns[3].name, "sigma_midpoint[m_A=1.05]");
    // Columns of m_A = 1.35 GeV against a model built for it alone.
    Elastic heavy = request.models[2].make_elastic();
    for (const std::vector<double>& row : one.table.rows) {
        EXPECT_EQ(row[5], heavy.sigma_old(-1, row[0]));
        // A larger axial mass gives a larger cross-section at every energy.
        EXPECT_LT(row[2], row[4]);
        EXPECT_LT(row[4], row[6]);
    }
}

TEST(Sigma, GivenEnergiesReplaceTheGridInTheirOrder) {
    SigmaRequest request;
    ModelConfig muon;
    muon.lepton = "mu";
    muon.m_l = lepton_mass("mu");
    request.models = {muon};
    request.methods = {Method::trapezoid, Method::adaptive};
    request.threads = 2;
    request.energies = {5.0, 0.3, 0.0, 0.1, 2.0};  // unsorted; 0 and 0.1 GeV below the muon's threshold
    const SigmaOutcome given = build_sigma_table(request);
    ASSERT_EQ(given.table.rows.size(), request.energies.size());
    for (std::size_t i = 0; i < request.energies.size(); ++i) {
        // The same energy as a one-point grid.
        SigmaRequest single = request;
        single.energies.clear();
        single.e_min = single.e_max = request.energies[i];
        single.points = 1;
        single.spacing = Spacing::linear;
        EXPECT_EQ(given.table.rows[i], build_sigma_table(single).table.rows.at(0)) << request.energies[i];
    }
    EXPECT_EQ(given.table.rows[2], (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_GT(given.table.rows[0][2], given.table.rows[1][2]);
}

// The arrays behind the sigma table (and qekit.Model.sigma): one per model
// and method, model by model, each holding one value per energy in the order
// given, with the band's error from the model's own sigma_band.
TEST(SigmaValues, OneArrayPerModelAndMethodWithTheBandsErrors) {
    SigmaRequest request;
    for (int isign : {-1, +1}) {
        ModelConfig c;
        c.axial = "zexp_deuterium";
        c.g_A = zexp_fit_g_A;
        c.lepton = "mu";
        c.m_l = muon_mass;
        c.isign = isign;
        request.models.push_back(c);
    }
    request.methods = {Method::midpoint, Method::trapezoid};
    request.energies = {5.0, 0.1, 1.0};  // 0.1 GeV is below the muon's threshold
    request.band = true;
    request.threads = 2;
    const SigmaValues values = sigma_values(request);
    EXPECT_EQ(values.energies, request.energies);
    EXPECT_TRUE(values.failures.empty());
    ASSERT_EQ(values.sigma.size(), 4u);
    ASSERT_EQ(values.error.size(), 4u);
    for (std::size_t m = 0; m < 2; ++m) {
        Elastic model = request.models[m].make_elastic();
        const int isign = request.models[m].isign;
        for (std::size_t i = 0; i < request.energies.size(); ++i) {
            const double e_nu = request.energies[i];
            const bool open = e_nu > model.e_min();
            const double error = open ? qekit::sigma_band(model, isign, e_nu).error : 0.0;
            EXPECT_EQ(values.sigma[2 * m][i], open ? model.sigma_old(isign, e_nu) : 0.0) << m << " E " << e_nu;
            EXPECT_EQ(values.sigma[2 * m + 1][i], open ? model.sigma(isign, e_nu) : 0.0) << m << " E " << e_nu;
            EXPECT_EQ(values.error[2 * m][i], error);
            EXPECT_EQ(values.error[2 * m + 1][i], error);
        }
    }
    // The antineutrino's cross-section is the smaller one above a GeV.
    EXPECT_LT(values.sigma[2][0], values.sigma[0][0]);
    request.band = false;
    EXPECT_TRUE(sigma_values(request).error.empty());
}

TEST(Dsigma, RowsAreTheModelOverTheKinematicRange) {
    const double M = qekit::m_P;
    for (double e_nu : {0.4, 2.0, 25.0}) {
        ModelConfig config;
        const Table table = build_dsigma_table({config}, e_nu, 7, Spacing::linear);
        ASSERT_EQ(table.rows.size(), 7u);
        // Massless lepton: Q2 from 0 to the backward limit
        // 4 M E^2 / (M + 2 E) (s = M^2 + 2 M E, Q2_max = (s - M^2)^2 / s).
        EXPECT_NEAR(table.rows.front()[0], 0.0, 1e-12);
        EXPECT_NEAR(table.rows.back()[0], 4.0 * M * e_nu * e_nu / (M + 2.0 * e_nu), 1e-12 * e_nu);
        const Elastic model = config.make_elastic();
        for (const std::vector<double>& row : table.rows) {
            EXPECT_EQ(row[1], model.dsigma_dq2(-row[0], -1, e_nu));
            EXPECT_GT(row[1], 0.0);
        }
        // Every value lies inside the allowed range, so the ends are not
        // the model's "forbidden" 1e-13.
        EXPECT_GT(table.rows.back()[1], 1e-12);
    }
}

// The default Q2 grid follows the curve as a plot shows it: halfway between
// neighbouring points the straight line joining them stays within 1% of the
// peak of dsigma/dQ2, also across the steep rise and the peak at small Q2
// (SinghD), where an evenly spaced grid of as many points is off by several
// percent.
TEST(Dsigma, DefaultGridResolvesThePeakAtSmallQ2) {
    const ModelConfig config;
    const Elastic model = config.make_elastic();
    for (double e_nu : {1.0, 10.0, 100.0}) {
        const auto worst_midpoint_error = [&](Spacing spacing) {
            const Table table = build_dsigma_table({config}, e_nu, 50, spacing);
            double worst = 0.0, peak = 0.0;
            for (std::size_t i = 0; i + 1 < table.rows.size(); ++i) {
                const double Q2 = 0.5 * (table.rows[i][0] + table.rows[i + 1][0]);
                const double line = 0.5 * (table.rows[i][1] + table.rows[i + 1][1]);
                const double curve = model.dsigma_dq2(-Q2, -1, e_nu);
                worst = std::max(worst, std::abs(line - curve));
                peak = std::max(peak, curve);
            }
            return worst / peak;
        };
        EXPECT_LT(worst_midpoint_error(Spacing::transfer), 0.01) << e_nu;
        EXPECT_GT(worst_midpoint_error(Spacing::linear), 0.03) << e_nu;
    }
}

TEST(FormFactors, RowsAreTheModelAndClosedFormsAtZero) {
    ModelConfig config;
    const Table table = build_ff_table(config, make_grid(0.0, 4.0, 5, Spacing::linear));
    ASSERT_EQ(table.columns.size(), 10u);
    const std::vector<double>& zero = table.rows.front();
    const double g_A = config.g_A;
    const std::vector<double> at_zero{0.0,
                                      1.0,
                                      0.0,
                                      1.0 + qekit::mu_p,
                                      qekit::mu_n,
                                      1.0,
                                      qekit::mu_p - qekit::mu_n,
                                      g_A,
                                      2.0 * qekit::M2 * g_A / (qekit::m_pi * qekit::m_pi),
                                      1.0};
    for (std::size_t j = 0; j < at_zero.size(); ++j)
        EXPECT_NEAR(zero[j], at_zero[j], 1e-12 * std::max(1.0, std::abs(at_zero[j]))) << table.columns[j].name;
    const Elastic model = config.make_elastic();
    for (const std::vector<double>& row : table.rows) {
        const double q2 = -row[0];
        EXPECT_EQ(row[1], model.G_E_p(q2));
        EXPECT_EQ(row[2], model.G_E_n(q2));
        EXPECT_EQ(row[3], model.G_M_p(q2));
        EXPECT_EQ(row[4], model.G_M_n(q2));
        EXPECT_EQ(row[5], model.F_1_V(q2));
        EXPECT_EQ(row[6], model.cF_2_V(q2));
        EXPECT_EQ(row[7], model.F_A(q2));
        EXPECT_EQ(row[8], model.F_P(q2));
        // F_A is a dipole in m_A.
        EXPECT_NEAR(row[7], g_A / std::pow(1.0 + row[0] / (config.m_A * config.m_A), 2), 1e-14);
    }
}

TEST(FormFactors, DipoleParametrizationsInClosedForm) {
    ModelConfig config;
    config.gep = config.gmp = config.gmn = "dipole";
    const Table table = build_ff_table(config, make_grid(0.05, 10.0, 6, Spacing::log));
    for (const std::vector<double>& row : table.rows) {
        const double G_D = 1.0 / std::pow(1.0 + row[0] / (0.84 * 0.84), 2);
        EXPECT_NEAR(row[1], G_D, 1e-14);
        EXPECT_NEAR(row[3], 2.794 * G_D, 1e-13);
        EXPECT_NEAR(row[4], -1.914 * G_D, 1e-13);
        EXPECT_NEAR(row[9], 1.0, 1e-14);  // mu_p G_E/G_M = 1 for dipoles
    }
}

Table small_table() {
    Table t;
    t.title = "title line";
    t.notes = {"note one"};
    t.columns = {{"x", "GeV", "x"}, {"y", "1e-38 cm^2", "y"}};
    t.rows = {{0.1, 1.0 / 3.0}, {2.0, -1.5e-7}};
    return t;
}

// The form factors at one Q2, as the ff table and qekit.Model.form_factors
// take them: named in the table's column order, the band's error of F_A from
// the model's own F_A_band, 0 without the band.
TEST(FormFactors, ValuesAtOneQ2AreTheModelsInTheNamedOrder) {
    ModelConfig config;
    config.gep = config.gmp = "BBBA05";
    config.axial = "zexp_hydrogen";
    const Elastic model = config.make_elastic();
    const double moment = proton_moment_of(config.gmp);
    const std::array<const char*, form_factor_count> expected_names{
        "G_E_p", "G_E_n", "G_M_p", "G_M_n", "F_1_V", "xiF_2_V", "F_A", "F_A_err", "F_P", "muGEp_over_GMp"};
    for (std::size_t k = 0; k < form_factor_count; ++k) EXPECT_STREQ(form_factor_names()[k], expected_names[k]);
    for (double Q2 : {0.0, 0.3, 2.5}) {
        const double q2 = -Q2;
        const FormFactorValues with = form_factors_at(model, moment, Q2, true);
        const FormFactorValues without = form_factors_at(model, moment, Q2, false);
        const double expected[form_factor_count] = {model.G_E_p(q2), model.G_E_n(q2),
                                                    model.G_M_p(q2), model.G_M_n(q2),
                                                    model.F_1_V(q2), model.cF_2_V(q2),
                                                    model.F_A(q2),   qekit::F_A_band(model, q2).error,
                                                    model.F_P(q2),   moment * model.G_E_p(q2) / model.G_M_p(q2)};
        for (std::size_t k = 0; k < form_factor_count; ++k) {
            EXPECT_EQ(with[k], expected[k]) << form_factor_names()[k] << " at " << Q2;
            EXPECT_EQ(without[k], k == F_A_err_index ? 0.0 : expected[k]) << form_factor_names()[k] << " at " << Q2;
        }
        EXPECT_GT(with[F_A_err_index], 0.0);
    }
    // At Q2 = 0 the BBBA05 ratio is exactly 1: G_M^p(0) = mu_p, G_E^p(0) = 1.
    EXPECT_NEAR(form_factors_at(model, moment, 0.0, false)[9], 1.0, 1e-13);
}

TEST(Output, TextHasCommentedHeaderAndRoundTripsNumbers) {
    std::ostringstream out;
    write_text(small_table(), out);
    std::istringstream in(out.str());
    std::string line;
    std::vector<std::vector<double>> rows;
    std::vector<std::string> header;
    while (std::getline(in, line)) {
        if (line.rfind("#", 0) == 0) {
            header.push_back(line);
            continue;
        }
        std::istringstream fields(line);
        std::vector<double> row;
        for (double v; fields >> v;) row.push_back(v);
        rows.push_back(row);
    }
    EXPECT_EQ(header.front(), "# title line");
    EXPECT_NE(out.str().find("# column 2: y [1e-38 cm^2]"), std::string::npos);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0][1], 1.0 / 3.0, 1e-10);
    EXPECT_EQ(rows[1][1], -1.5e-7);
}

TEST(Output, CsvQuotesExperimentNamesAndGoesLongWithMeasurements) {
    Table t = small_table();
    std::ostringstream plain;
    write_csv(t, plain);
    EXPECT_EQ(plain.str(), "x [GeV],y [1e-38 cm^2]\n0.1,0.3333333333\n2,-1.5e-07\n");
    t.data.push_back({"Lab \"A\", 2005", {0.5}, {0.9}, {0.05}});
    std::ostringstream with_data;
    write_csv(t, with_data);
    EXPECT_EQ(with_data.str(),
              "source,x [GeV],value,error\ny,0.1,0.3333333333,\ny,2,-1.5e-07,\n\"Lab \"\"A\"\", 2005\",0.5,0.9,0.05\n");
}

// Records every report, to check what parallel_for tells its receiver.
struct RecordedProgress : Progress {
    struct Report {
        std::string stage;
        long done, total;
    };
    std::vector<Report> reports;
    void report(const std::string& stage, long done, long total) override { reports.push_back({stage, done, total}); }
};

TEST(Parallel, EveryIndexOnceWithProgressReportedFromZeroToAll) {
    for (int threads : {1, 2, 5}) {
        std::vector<std::atomic<int>> seen(37);
        RecordedProgress progress;
        parallel_for(
            37, threads,
            [&](int worker, long i) {
                EXPECT_LT(worker, threads);
                ++seen[static_cast<std::size_t>(i)];
            },
            &progress, "work");
        for (const auto& s : seen) EXPECT_EQ(s.load(), 1);
        ASSERT_GE(progress.reports.size(), 2u);
        EXPECT_EQ(progress.reports.front().done, 0);
        EXPECT_EQ(progress.reports.back().done, 37);  // every job finished before it returns
        long previous = 0;
        for (const RecordedProgress::Report& r : progress.reports) {
            EXPECT_EQ(r.stage, "work");
            EXPECT_EQ(r.total, 37);
            EXPECT_GE(r.done, previous);  // never backwards
            previous = r.done;
        }
    }
    // Without a receiver the work still runs.
    long sum = 0;
    parallel_for(10, 1, [&](int, long i) { sum += i; });
    EXPECT_EQ(sum, 45);
}

// A job that throws, on a thread of its own or the caller's: parallel_for
// throws it again after every thread has joined (no std::terminate), the
// lowest index's exception of several, for any number of threads, and with
// a progress receiver too.
TEST(Parallel, TheLowestThrowingJobsExceptionIsThrownAgain) {
    for (int threads : {1, 2, 5})
        for (bool with_progress : {false, true}) {
            RecordedProgress progress;
            std::atomic<int> ran{0};
            try {
                parallel_for(
                    40, threads,
                    [&](int, long i) {
                        ++ran;
                        if (i == 7 || i == 23) throw std::runtime_error("job " + std::to_string(i));
                    },
                    with_progress ? &progress : nullptr, "work");
                ADD_FAILURE() << "no exception, threads " << threads;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "job 7") << "threads " << threads;
            }
            EXPECT_GE(ran.load(), 8);  // every index up to the first failure ran
        }
}

TEST(RatioTable, CurvesAreEachParametrizationsRatio) {
    const Table table = build_ratio_table(make_grid(0.0, 9.0, 10, Spacing::linear), {}, "");
    ASSERT_EQ(table.columns.size(), 8u);
    const Elastic model = ModelConfig{}.make_elastic();
    for (const std::vector<double>& row : table.rows) {
        const double q2 = -row[0];
        // Dipole and Olsson give G_E^p and G_M^p the same shape: the ratio
        // is exactly 1 (up to rounding).
        EXPECT_NEAR(row[1], 1.0, 1e-14);
        EXPECT_NEAR(row[4], 1.0, 1e-14);
        EXPECT_NEAR(row[2], (1.0 + qekit::mu_p) * model.G_E_p_Zorv_CS(q2) / model.G_M_p_Zorv_CS(q2), 1e-14);
        EXPECT_NEAR(row[3], (1.0 + qekit::mu_p) * model.G_E_p_Zorv_CS_HallA(q2) / model.G_M_p_Zorv_CS_HallA(q2), 1e-14);
        // BBBA05 and Kelly: G_M^p normalised to the PDG 2024 mu_p, so their
        // ratio starts at exactly 1.
        const double Q2 = row[0];
        EXPECT_NEAR(row[5], qekit::proton_moment * qekit::bbba05::G_E_p(Q2) / qekit::bbba05::G_M_p(Q2), 1e-14);
        EXPECT_NEAR(row[6], qekit::proton_moment * qekit::kelly::G_E_p(Q2) / qekit::kelly::G_M_p(Q2), 1e-14);
    }
    EXPECT_NEAR(table.rows.front()[5], 1.0, 1e-13);
    EXPECT_NEAR(table.rows.front()[6], 1.0, 1e-13);
    // Ye et al. 2018: 1 at Q2 = 0 to the 12 digits of its coefficients, and
    // at Q2 = 1 GeV^2 the ratio of the independent reference values
    // (data/form_factors/ff_reference_output.txt): 2.79284734 x
    // 0.158587673 / 0.512164235 = 0.864785.
    EXPECT_NEAR(table.rows.front()[7], 1.0, 1e-11);
    EXPECT_NEAR(table.rows[1][7], 2.79284734 * 0.158587673 / 0.512164235, 1e-7);
    EXPECT_EQ(table.rows.front()[2], 1.0);
}

// One failure policy for the muon tables: a point whose integral misses
// its tolerance (here rtol 1e-15, below the 50 ulp GSL can promise, so every
// integral fails) is nan, with one line naming the table, the point and the
// source, and the GSL failure; a point with nothing to integrate (the gas at
// a T beyond every reachable one) keeps its exact 0, and the free nucleon's
// closed forms at one energy never fail.
TEST(MuonTables, PointsShortOfTheirToleranceAreNanAndNamed) {
    ModelConfig gas;
    gas.nuclear = "rfg";
    gas.lepton = "mu";
    gas.m_l = muon_mass;
    ModelConfig free = gas;
    free.nuclear = "one";
    MuonSource at_one;
    at_one.e_nu = 1.0;
    MuonSource flux;
    flux.flux = {{0.5, 1.5, 1.0, 2.0}};
    flux.e_max = 1.2;
    const std::string short_of = " did not reach rtol 1e-15 (GSL: ";
    struct Case {
        std::string kind;
        const ModelConfig* config;
        const MuonSource* source;
        std::vector<std::string> failures;  // the start of each failure line
    };
    const std::vector<Case> cases{
        {"dsigma/dcos",
         &gas,
         &at_one,
         {"dsigma/dcos at cos = 0.6, E = 1 GeV" + short_of, "dsigma/dcos at cos = -1, E = 1 GeV" + short_of}},
        {"dsigma/dT", &gas, &at_one, {"dsigma/dT at T = 0.5 GeV, E = 1 GeV" + short_of}},
        {"dsigma/dT",
         &free,
         &flux,
         {"dsigma/dT at T = 0.5 GeV, flux-averaged up to E = 1.2 GeV" + short_of,
          "dsigma/dT at T = 40 GeV, flux-averaged up to E = 1.2 GeV" + short_of}},
        {"dsigma/dcos",
         &free,
         &flux,
         {"dsigma/dcos at cos = 0.6, flux-averaged up to E = 1.2 GeV" + short_of,
          "dsigma/dcos at cos = -1, flux-averaged up to E = 1.2 GeV" + short_of}},
        {"d2sigma",
         &gas,
         &flux,
         {"d2sigma/dT dcos at T = 0.5 GeV, cos = 0.6, flux-averaged up to E = 1.2 GeV" + short_of,
          "d2sigma/dT dcos at T = 40 GeV, cos = 0.6, flux-averaged up to E = 1.2 GeV" + short_of}},
        {"dsigma/dcos", &free, &at_one, {}},
        {"dsigma/dT", &free, &at_one, {}}};
    for (const Case& k : cases) {
        MuonValues v;
        if (k.kind == "dsigma/dcos")
            v = dsigma_dcos_values(*k.config, {0.6, -1.0}, *k.source, 1e-15, 2);
        else if (k.kind == "dsigma/dT")
            v = dsigma_dt_values(*k.config, {0.5, 40.0}, *k.source, 1e-15, 2);
        else
            v = d2sigma_dtdcos_grid(*k.config, {0.5, 40.0}, {0.6}, *k.source, 1e-15, 2);
        const std::string name = k.kind + " " + k.config->nuclear + (k.source == &flux ? " flux" : " E");
        ASSERT_EQ(v.values.size(), 2u) << name;
        ASSERT_EQ(v.failures.size(), k.failures.size()) << name;
        for (std::size_t i = 0; i < v.values.size(); ++i) {
            if (i < k.failures.size()) {
                EXPECT_TRUE(std::isnan(v.values[i])) << name << " " << i;
                EXPECT_EQ(v.failures[i].rfind(k.failures[i], 0), 0u) << v.failures[i];
                EXPECT_NE(v.failures[i].find("): written as nan"), std::string::npos) << v.failures[i];
                EXPECT_EQ(v.failures[i].find('\n'), std::string::npos);
            } else if (k.kind == "dsigma/dcos") {
                EXPECT_GT(v.values[i], 0.0) << name << " " << i;  // a closed form
            } else {
                EXPECT_EQ(v.values[i], i == 0 ? v.values[i] : 0.0) << name << " " << i;
                EXPECT_TRUE(std::isfinite(v.values[i])) << name << " " << i;
            }
        }
    }
}

// The Fermi gas's dsigma/dQ2_QE table: a Q2_QE whose omega integral fails is
// nan with its line (the gas's message, naming Q2_QE and E), the others
// stay.
TEST(FermiGasTables, Q2QEPointShortOfItsToleranceIsNanAndNamed) {
    ModelConfig gas;
    gas.nuclear = "rfg";
    gas.lepton = "mu";
    gas.m_l = muon_mass;
    std::vector<std::string> failures;
    DsigmaRequest request;
    request.models = {gas};
    request.e_nu = 0.8;
    request.points = 5;
    request.variable = Variable::Q2QE;
    request.spacing = Spacing::linear;
    const Table ok = build_dsigma_table(request, &failures);
    EXPECT_TRUE(failures.empty());
    for (const auto& row : ok.rows) EXPECT_TRUE(std::isfinite(row[1])) << row[0];
    request.rtol = 1e-15;
    const Table short_of = build_dsigma_table(request, &failures);
    ASSERT_EQ(short_of.rows.size(), 5u);
    std::size_t nan_rows = 0;
    for (const auto& row : short_of.rows) nan_rows += std::isnan(row[1]) ? 1 : 0;
    EXPECT_GT(nan_rows, 0u);
    ASSERT_EQ(failures.size(), nan_rows);
    for (const std::string& f : failures) {
        EXPECT_NE(f.find("Q2_QE"), std::string::npos) << f;
        EXPECT_NE(f.find("E 0.8"), std::string::npos) << f;
        EXPECT_NE(f.find("written as nan"), std::string::npos) << f;
    }
}

}  // namespace
}  // namespace compute
