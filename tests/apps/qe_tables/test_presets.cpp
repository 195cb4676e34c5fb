// The model presets: --preset original gives the tables and fits of the
// original default model bit for bit (outputs recorded before the default
// changed, in recorded/), and the default preset is the stated modern model.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "qekit/model/Elastic.h"
#include "qekit/model/NucleonConstants.h"

namespace qe_tables {
namespace {

const std::string recorded_dir = std::string(QEKIT_SOURCE_DIR) + "/tests/apps/qe_tables/recorded/";

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The lines a preset may change in wording only: the model line names the
// preset ("model: preset original, nuclear SinghD, ...").
std::string comparable(const std::string& text) {
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find("model: preset ") == std::string::npos && line.find("# model: ") == std::string::npos &&
            line.find(": model: ") == std::string::npos)
            kept += line + "\n";
    return kept;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(Presets, OriginalReproducesTheRecordedDefaultOutputs) {
    std::ifstream commands(recorded_dir + "commands.txt");
    ASSERT_TRUE(commands) << recorded_dir;
    int n = 0;
    for (std::string line; std::getline(commands, line);) {
        ++n;
        char name[16];
        std::snprintf(name, sizeof name, "%02d.txt", n);
        std::ifstream file(recorded_dir + name);
        ASSERT_TRUE(file) << name;
        std::stringstream buffer;
        buffer << file.rdbuf();
        std::string recorded = replace_all(buffer.str(), "@SOURCE@", QEKIT_SOURCE_DIR);
        // "## qe_tables <args>" first, "## exit <status>" last.
        const std::size_t first_end = recorded.find('\n');
        const std::size_t exit_at = recorded.rfind("## exit ");
        ASSERT_NE(exit_at, std::string::npos) << name;
        const int status = std::stoi(recorded.substr(exit_at + 8));
        const std::string body = recorded.substr(first_end + 1, exit_at - first_end - 1);
        std::vector<std::string> args{"--preset", "original"};
        for (const std::string& w : words_of(line)) args.push_back(w);
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.status, status) << line << "\n" << r.err;
        EXPECT_EQ(comparable(r.out), comparable(body)) << "qe_tables --preset original " << line;
    }
    EXPECT_GT(n, 0);
}

// The default model, field by field, and its cross-section against the
// Llewellyn Smith formula of an Elastic built from the stated values.
TEST(Presets, TheDefaultIsTheStatedModernModel) {
    const CliRun r = run_cli({"dsigma", "--energy", "1", "--points", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* says :
         {"# model: preset modern, nuclear one, G_E^p Ye2018, G_E^n Ye2018, G_M^p Ye2018, G_M^n "
          "Ye2018, m_A 1.026 GeV, g_A -1.2754, g_P factor 1, F_A dipole, lepton mu, |V_ud| 0.97373\n",
          "lepton mu (m_l 0.1056583755 GeV)", "|V_ud| 0.97373"})
        EXPECT_NE(r.out.find(says), std::string::npos) << says << "\n" << r.out;
    Elastic model("one", "Ye2018", "Ye2018", "Ye2018", "Ye2018", 1.026, -1.2754, qekit::muon_mass, 1.0);
    model.set_V_ud(0.97373);
    const auto rows = rows_of(r.out);
    ASSERT_EQ(rows.size(), 5u);
    // Inside the range (its ends, printed to 10 digits, may round outside
    // it); Q2 printed to 10 digits.
    for (std::size_t i = 1; i + 1 < rows.size(); ++i)
        EXPECT_NEAR(rows[i][1], model.dsigma_dq2(-rows[i][0], -1, 1.0), 1e-7 * rows[i][1]) << rows[i][0];
    // The coupling: G_F^2 |V_ud|^2, not the original 0.9737 (which is cos
    // theta_C, 2.7% above cos^2 theta_C).
    EXPECT_NEAR(model.ret_coupling(), 0.97373 * 0.97373, 1e-12);
}

// Each field given on top of a preset replaces the preset's value and no
// other: the original preset with the modern form factors is not the modern
// preset (its coupling and g_A stay the original's).
TEST(Presets, GivenFieldsOverrideThePresetOneByOne) {
    const CliRun original =
        run_cli({"--preset", "original", "--gep", "Ye2018", "sigma", "--emin", "1", "--emax", "1", "--points", "1"});
    ASSERT_EQ(original.status, 0) << original.err;
    EXPECT_NE(original.out.find("model: preset original, nuclear SinghD, G_E^p Ye2018, G_E^n zero, G_M^p Olsson"),
              std::string::npos)
        << original.out;
    EXPECT_NE(original.out.find(", F_A dipole, lepton massless, coupling 0.9737 G_F^2\n"), std::string::npos)
        << original.out;
    EXPECT_NE(original.out.find("(the original model's constant)"), std::string::npos);
    EXPECT_NE(original.out.find("lepton massless"), std::string::npos);
    const CliRun refused = run_cli({"--preset", "newest", "sigma"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--preset"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace qe_tables
