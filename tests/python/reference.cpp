// The C++ values the Python module must reproduce bit for bit, printed with
// 17 significant digits (enough to read back the same double).
//
//   python_reference [key=value ...] MODE
//
// Configuration keys: nuclear gep gen gmp gmn m_A g_A m_l g_P lepton
// antineutrino (0/1); defaults are ModelConfig's.  Modes:
//   dsigma     stdin "q2 e_nu" lines -> dsigma_dq2
//   ff         stdin Q2 lines -> the nine columns of qe_tables ff
//   range      stdin e_nu lines -> q2_min q2_max
//   threshold  -> e_min
//   sigma METHOD RTOL EMIN EMAX POINTS log|linear THREADS
//              -> "E sigma" rows of qe_tables' sigma table
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Config.h"
#include "Tables.h"

namespace {

using namespace qe_tables;

void print(double value) { std::printf(" %.17g", value); }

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
        if (key == "nuclear")
            config.nuclear = value;
        else if (key == "gep")
            config.gep = value;
        else if (key == "gen")
            config.gen = value;
        else if (key == "gmp")
            config.gmp = value;
        else if (key == "gmn")
            config.gmn = value;
        else if (key == "m_A")
            config.m_A = std::strtod(value.c_str(), nullptr);
        else if (key == "g_A")
            config.g_A = std::strtod(value.c_str(), nullptr);
        else if (key == "m_l")
            config.m_l = std::strtod(value.c_str(), nullptr);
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
    if (const std::string message = config.check(); !message.empty()) usage(message);
    if (i >= argc) usage("no mode");
    const std::string mode = argv[i];
    const Elastic model = config.make_elastic();

    if (mode == "dsigma") {
        for (double q2, e_nu; std::cin >> q2 >> e_nu;) {
            print(model.dsigma_dq2(q2, config.isign, e_nu));
            std::printf("\n");
        }
    } else if (mode == "ff") {
        for (double Q2; std::cin >> Q2;) {
            const double q2 = 0.0 - Q2;
            const double GEp = model.G_E_p(q2), GMp = model.G_M_p(q2);
            for (double v : {GEp, model.G_E_n(q2), GMp, model.G_M_n(q2), model.F_1_V(q2), model.cF_2_V(q2),
                             model.F_A(q2), model.F_P(q2), (1.0 + mu_p) * GEp / GMp})
                print(v);
            std::printf("\n");
        }
    } else if (mode == "range") {
        for (double e_nu; std::cin >> e_nu;) {
            print(model.q2_min(e_nu));
            print(model.q2_max(e_nu));
            std::printf("\n");
        }
    } else if (mode == "threshold") {
        print(model.e_min());
        std::printf("\n");
    } else if (mode == "sigma") {
        if (argc - i != 8) usage("sigma METHOD RTOL EMIN EMAX POINTS SPACING THREADS");
        SigmaRequest request;
        request.models = {config};
        request.methods = {method_of(argv[i + 1])};
        request.rtol = std::strtod(argv[i + 2], nullptr);
        request.e_min = std::strtod(argv[i + 3], nullptr);
        request.e_max = std::strtod(argv[i + 4], nullptr);
        request.points = std::atoi(argv[i + 5]);
        request.spacing = std::string(argv[i + 6]) == "log" ? Spacing::log : Spacing::linear;
        request.threads = std::atoi(argv[i + 7]);
        for (const std::vector<double>& row : build_sigma_table(request).table.rows) {
            print(row[0]);
            print(row[1]);
            std::printf("\n");
        }
    } else {
        usage("unknown mode " + mode);
    }
    return 0;
}
