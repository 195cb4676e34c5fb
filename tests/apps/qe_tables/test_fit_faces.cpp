// The same fit asked of both faces: qe_tables fit --json (in-process) and
// qekit.fit (the Python module, in a child interpreter).  Both build one
// fit::FitRequest and call fit::run, so their reports must carry the same
// numbers; the JSON file holds 10 significant digits, hence the tolerance
// (a face with another default, window, prior or dataset model differs far
// more).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "apps/qe_tables/CliRun.h"

namespace qe_tables {
namespace {

using nlohmann::json;

// The standard output of `command`, run by the shell.
std::string output_of(const std::string& command) {
    std::string out;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
    return out;
}

// One request spelled for each face.
struct Request {
    std::vector<std::string> words;  // qe_tables, before --json
    std::string python;              // the keyword arguments of qekit.fit
};

// qekit.fit's result as JSON: parameters by name (value, Hessian error,
// crossings), chi2, ndf, p-value, and each term's chi2, bins and norm.
const char* python_program = R"py(
import json, math, sys, qekit
r = eval("qekit.fit(" + sys.argv[1] + ")")
num = lambda x: None if x is None or not math.isfinite(x) else x
print(json.dumps({
    "parameters": {p.name: [num(p.value), num(p.error_hessian), num(p.error_minus), num(p.error_plus)]
                   for p in r.parameters},
    "chi2": r.chi2, "ndf": r.ndf, "p_value": num(r.p_value),
    "terms": [[t.chi2, t.bins, t.norm] for t in r.terms]}))
)py";

void expect_close(const json& cli, const json& python, const std::string& what) {
    if (cli.is_null() || python.is_null()) {
        EXPECT_EQ(cli.is_null(), python.is_null()) << what;
        return;
    }
    const double a = cli.get<double>(), b = python.get<double>();
    EXPECT_NEAR(a, b, 1e-9 * std::max(std::fabs(a), std::fabs(b)) + 1e-300) << what;
}

TEST(FitFaces, CommandLineAndPythonReportTheSameFit) {
#if !defined(QEKIT_PYTHON_DIR) || !defined(QEKIT_PYTHON)
    GTEST_SKIP() << "built without the Python module";
#else
    const Request requests[] = {
        {{"fit", "anl1982", "bnl1981", "--free", "m_A", "--q2max", "2"},
         "['anl1982', 'bnl1981'], free=['m_A'], q2max=2"},
        {{"--axial", "zexp", "--zexp-a", "2.3,-0.6,-3.8,2.3", "fit", "anl1982", "lattice2026", "--free", "a1,a2",
          "--prior-scale", "a0", "--prior-width", "2", "--errors", "hessian"},
         "['anl1982', 'lattice2026'], free=['a1', 'a2'], model=qekit.Model(axial='zexp', zexp_a=[2.3, -0.6, -3.8, "
         "2.3]), prior_scale='a0', prior_width=2, errors='hessian'"},
    };
    const std::string file = (std::filesystem::temp_directory_path() / "qekit_fit_faces.json").string();
    const std::string program = (std::filesystem::temp_directory_path() / "qekit_fit_faces.py").string();
    std::ofstream(program) << python_program;
    for (const Request& r : requests) {
        std::vector<std::string> words = r.words;
        words.insert(words.end(), {"--json", file});
        const CliRun cli = run_cli(words);
        ASSERT_EQ(cli.status, 0) << cli.err;
        std::ifstream in(file);
        const json c = json::parse(in);
        const std::string py = output_of(QEKIT_PYTHON_ENVIRONMENT "PYTHONPATH=" QEKIT_PYTHON_DIR " " QEKIT_PYTHON " " +
                                         program + " \"" + r.python + "\"");
        ASSERT_FALSE(py.empty()) << r.python;
        const json p = json::parse(py);
        ASSERT_EQ(c["parameters"].size(), p["parameters"].size()) << r.python;
        for (const auto& [name, values] : p["parameters"].items()) {
            const json& q = c["parameters"][name];
            expect_close(q["value"], values[0], name + " value");
            expect_close(q["error_hessian"], values[1], name + " Hessian error");
            expect_close(q["error_minus"], values[2], name + " error below");
            expect_close(q["error_plus"], values[3], name + " error above");
        }
        expect_close(c["chi2"], p["chi2"], "chi2");
        EXPECT_EQ(c["ndf"], p["ndf"]);
        expect_close(c["p_value"], p["p_value"], "p-value");
        ASSERT_EQ(c["datasets"].size(), p["terms"].size());
        for (std::size_t t = 0; t < p["terms"].size(); ++t) {
            expect_close(c["datasets"][t]["chi2"], p["terms"][t][0], "term chi2");
            EXPECT_EQ(c["datasets"][t]["bins"], p["terms"][t][1]);
            expect_close(c["datasets"][t]["norm"], p["terms"][t][2], "term norm");
        }
    }
    std::remove(file.c_str());
    std::remove(program.c_str());
#endif
}

}  // namespace
}  // namespace qe_tables
