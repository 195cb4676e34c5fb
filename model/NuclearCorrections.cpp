// NuclearCorrections.cpp: the factors of the original model that multiply
// the free-nucleon dsigma/dq2 for a bound target; q2 in GeV^2 (negative),
// results dimensionless.
#include <cmath>

#include "FormFactorEvaluators.h"
#include "qekit/model/Elastic.h"

namespace {

// Nuclear correction fit 1 - p0 exp(p1 (-q2)^p2), q2 in GeV^2.
constexpr double SinghD_par[3] = {0.588918, -17.2306, 0.749157};

}  // namespace

// Empirical suppression at small |q2|: 1 - p0 exp(p1 (-q2)^p2).
double Elastic::SinghD(double q2) const {
    const double* par = SinghD_par;
    return 1.0 - par[0] * std::exp(par[1] * std::pow(-q2, par[2]));
}

// Pauli blocking in a Fermi gas of Z = 20 protons and N = 30 neutrons with
// Fermi momentum kF; neutron and proton Fermi momenta are kF (2N/A)^(1/3)
// and kF (2Z/A)^(1/3), the transfer |q| = sqrt(-q2) is measured in kF.
double Elastic::FermiGasGatto(double q2) const {
    const int num_proton = 20;
    const int num_neutron = 30;
    const double kF = 0.3;  // GeV
    const double ZZ = 20.0;
    const double NN = 30.0;
    const double AA = static_cast<double>(num_neutron + num_proton);
    const double uu = std::pow(2.0 * NN / AA, 1.0 / 3.0);
    const double vv = std::pow(2.0 * ZZ / AA, 1.0 / 3.0);
    const double xx = std::sqrt(-q2) / kF;
    if (2.0 * xx <= uu - vv) return 1.0 - ZZ / NN;
    if (uu - vv < 2.0 * xx && 2.0 * xx < uu + vv) {
        const double uu2 = std::pow(uu, 2.0);
        const double vv2 = std::pow(vv, 2.0);
        const double T =
            1.0 - 0.75 * xx * (uu2 + vv2) + std::pow(xx, 3.0) / 2.0 - 3.0 * std::pow(uu2 - vv2, 2.0) / (xx * 32.0);
        return 1.0 - AA * 0.5 * T / NN;
    }
    return 1.0;
}

// The registry's nuclear evaluators.
namespace qekit::evaluators {

double nuclear_one(const Elastic&, double) { return 1.0; }
double nuclear_SinghD(const Elastic& m, double q2) { return m.SinghD(q2); }
double nuclear_Gatto(const Elastic& m, double q2) { return m.FermiGasGatto(q2); }

}  // namespace qekit::evaluators
