// The C++ values the Python module must reproduce bit for bit, printed with
// 17 significant digits (enough to read back the same double).
//
//   python_reference [key=value ...] MODE
//
// Configuration keys: nuclear gep gen gmp gmn axial m_A g_A m_l g_P V_ud
// lepton antineutrino (0/1), and p_F E_B kappa of nuclear=rfg; defaults are
// ModelConfig's.  Modes:
//   dsigma       stdin "Q2 e_nu" lines -> dsigma_dq2 at q2 = -Q2, 0 outside
//                the allowed range
//   dsigma_band  stdin "Q2 e_nu" lines -> the same and its 1-sigma error
//   ff           stdin Q2 lines -> G_E^p G_E^n G_M^p G_M^n F_1^V xiF_2^V F_A F_P
//                mu_p G_E^p/G_M^p and the 1-sigma error of F_A
//   range        stdin e_nu lines -> Q2_min = -q2_min, Q2_max = -q2_max, both 0
//                at and below the threshold
//   threshold    -> e_min
//   sigma METHOD RTOL EMIN EMAX POINTS log|linear THREADS [band]
//                -> "E sigma [error]" rows of qe_tables' sigma table (with
//                nuclear=rfg the Fermi gas's table: METHOD adaptive, no band)
//   rfg_dsigma E POINTS Q2|Q2QE transfer|linear
//                -> "Q2 dsigma" rows of qe_tables' dsigma table of the Fermi gas
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "qekit/compute/Config.h"
#include "qekit/compute/NuclearModels.h"
#include "qekit/compute/Tables.h"
#include "qekit/compute/Validate.h"
#include "qekit/model/Band.h"

namespace {

using namespace compute;

void print(double value) { std::printf(" %.17g", value); }

// Whether q2 lies in the allowed range at e_nu: above the threshold, and
// q2_max <= q2 <= q2_min.
bool allowed(const Elastic& model, double q2, double e_nu) {
    return e_nu > model.e_min() && q2 <= model.q2_min(e_nu) && q2 >= model.q2_max(e_nu);
}

[[noreturn]] void usage(const std::string& what) {
    std::fprintf(stderr, "python_reference: %s\n", what.c_str());
    std::exit(2);
}

Method method_of(const std::string& name) {
    if (name == "trapezoid") return Method::trapezoid;
    if (name == "midpoint") return Method::midpoint;
    if (name == "adaptive") return Method::adaptive;
    usage("unknown method " + name);
}

}  // namespace

int main(int argc, char** argv) {
    ModelConfig config;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos) break;
        const std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
        if (key == "preset") {
            // The preset's configuration; the keys after it change its fields.
            fields::ModelRequest request;
            request.preset = value;
            if (fields::check(request)) usage("unknown preset " + value);
            config = fields::resolve(request);
        } else if (key == "nuclear")
            config.nuclear = value;
        else if (key == "gep")
            config.gep = value;
        else if (key == "gen")
            config.gen = value;
        else if (key == "gmp")
            config.gmp = value;
        else if (key == "gmn")
            config.gmn = value;
        else if (key == "axial")
            config.axial = value;
        else if (key == "V_ud")
            config.V_ud = std::strtod(value.c_str(), nullptr);
        else if (key == "m_A")
            config.m_A = std::strtod(value.c_str(), nullptr);
        else if (key == "g_A")
            config.g_A = std::strtod(value.c_str(), nullptr);
        else if (key == "m_l")
            config.m_l = std::strtod(value.c_str(), nullptr);
        else if (key == "p_F")
            config.gas.p_F = std::strtod(value.c_str(), nullptr);
        else if (key == "E_B")
            config.gas.E_B = std::strtod(value.c_str(), nullptr);
        else if (key == "kappa")
            config.gas.kappa = std::strtod(value.c_str(), nullptr);
        else if (key == "g_P")
            config.g_P_fact = std::strtod(value.c_str(), nullptr);
        else if (key == "lepton") {
            config.lepton = value;
            config.m_l = lepton_mass(value);
        } else if (key == "antineutrino")
            config.isign = value == "1" ? +1 : -1;
        else
            usage("unknown key " + key);
    }
    if (const std::optional<fields::Problem> problem = config.validate())
        usage(std::string(fields::keyword_of(problem->field)) + ": " + problem->detail);
    if (i >= argc) usage("no mode");
    const std::string mode = argv[i];
    const Elastic model = config.make_elastic();

    if (mode == "dsigma") {
        for (double Q2, e_nu; std::cin >> Q2 >> e_nu;) {
            const double q2 = 0.0 - Q2;
            print(allowed(model, q2, e_nu) ? model.dsigma_dq2(q2, config.isign, e_nu) : 0.0);
            std::printf("\n");
        }
    } else if (mode == "dsigma_band") {
        for (double Q2, e_nu; std::cin >> Q2 >> e_nu;) {
            const double q2 = 0.0 - Q2;
            const qekit::ValueError d = allowed(model, q2, e_nu) ? qekit::dsigma_dq2_band(model, q2, config.isign, e_nu)
                                                                 : qekit::ValueError{0.0, 0.0};
            print(d.value);
            print(d.error);
            std::printf("\n");
        }
    } else if (mode == "ff") {
        // The proton ratio in units of the moment that normalises G_M^p.
        const double moment = proton_moment_of(config.gmp);
        for (double Q2; std::cin >> Q2;) {
            const double q2 = 0.0 - Q2;
            const double GEp = model.G_E_p(q2), GMp = model.G_M_p(q2);
            for (double v : {GEp, model.G_E_n(q2), GMp, model.G_M_n(q2), model.F_1_V(q2), model.cF_2_V(q2),
                             model.F_A(q2), model.F_P(q2), moment * GEp / GMp, qekit::F_A_band(model, q2).error})
                print(v);
            std::printf("\n");
        }
    } else if (mode == "range") {
        for (double e_nu; std::cin >> e_nu;) {
            const bool open = e_nu > model.e_min();
            print(open ? 0.0 - model.q2_min(e_nu) : 0.0);
            print(open ? 0.0 - model.q2_max(e_nu) : 0.0);
            std::printf("\n");
        }
    } else if (mode == "threshold") {
        print(model.e_min());
        std::printf("\n");
    } else if (mode == "sigma") {
        if (argc - i != 8 && argc - i != 9) usage("sigma METHOD RTOL EMIN EMAX POINTS SPACING THREADS [band]");
        SigmaRequest request;
        request.models = {config};
        request.methods = {method_of(argv[i + 1])};
        request.rtol = std::strtod(argv[i + 2], nullptr);
        request.e_min = std::strtod(argv[i + 3], nullptr);
        request.e_max = std::strtod(argv[i + 4], nullptr);
        request.points = std::atoi(argv[i + 5]);
        request.spacing = std::string(argv[i + 6]) == "log" ? Spacing::log : Spacing::linear;
        request.threads = std::atoi(argv[i + 7]);
        request.band = argc - i == 9;
        // A model's own rule where it does not offer the one asked for (the
        // Fermi gas: adaptive alone, no band), as the faces take it.
        const compute::Capabilities can = compute::capabilities_of(config);
        if (!can.offers(request.methods.front())) request.methods = {Method::adaptive};
        request.band = request.band && can.band;
        const SigmaOutcome outcome = build_sigma_table(request);
        for (const std::vector<double>& row : outcome.table.rows) {
            for (double v : row) print(v);
            std::printf("\n");
        }
    } else if (mode == "rfg_dsigma") {
        if (argc - i != 5) usage("rfg_dsigma E POINTS Q2|Q2QE transfer|linear");
        DsigmaRequest request;
        request.models = {config};
        request.e_nu = std::strtod(argv[i + 1], nullptr);
        request.points = std::atoi(argv[i + 2]);
        request.variable = std::string(argv[i + 3]) == "Q2QE" ? Variable::Q2QE : Variable::Q2;
        request.spacing = std::string(argv[i + 4]) == "linear" ? Spacing::linear : Spacing::transfer;
        const Table table = build_dsigma_table(request);
        for (const std::vector<double>& row : table.rows) {
            for (double v : row) print(v);
            std::printf("\n");
        }
    } else {
        usage("unknown mode " + mode);
    }
    return 0;
}
