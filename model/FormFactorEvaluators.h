// FormFactorEvaluators.h (internal to the model library): the evaluators the
// form-factor registry points to.  Each is defined in the file of its formula
// so that the formula is compiled into it; the registry only stores addresses.
#pragma once

class Elastic;

namespace qekit::evaluators {

// VectorFormFactors.cpp
double G_E_p_dipole(const Elastic& m, double q2);
double G_E_p_Zorv_CS(const Elastic& m, double q2);
double G_E_p_Zorv_CS_HallA(const Elastic& m, double q2);
double G_E_p_Olsson(const Elastic& m, double q2);
double G_E_n_zero(const Elastic& m, double q2);
double G_E_n_Krutov(const Elastic& m, double q2);
double G_E_n_Galster(const Elastic& m, double q2);
double G_E_n_Zorv(const Elastic& m, double q2);
double G_M_p_dipole(const Elastic& m, double q2);
double G_M_p_Zorv_CS(const Elastic& m, double q2);
double G_M_p_Zorv_CS_HallA(const Elastic& m, double q2);
double G_M_p_Olsson(const Elastic& m, double q2);
double G_M_n_dipole(const Elastic& m, double q2);
double G_M_n_Zorv(const Elastic& m, double q2);
double G_M_n_Kubon(const Elastic& m, double q2);
double G_M_n_Olsson(const Elastic& m, double q2);

// FormFactorRegistry.cpp (the modern families, qekit::bbba05 and qekit::kelly)
double G_E_p_BBBA05(const Elastic& m, double q2);
double G_E_n_BBBA05(const Elastic& m, double q2);
double G_M_p_BBBA05(const Elastic& m, double q2);
double G_M_n_BBBA05(const Elastic& m, double q2);
double G_E_p_Kelly(const Elastic& m, double q2);
double G_E_n_Kelly(const Elastic& m, double q2);
double G_M_p_Kelly(const Elastic& m, double q2);
double G_M_n_Kelly(const Elastic& m, double q2);
double G_E_p_Ye2018(const Elastic& m, double q2);
double G_E_n_Ye2018(const Elastic& m, double q2);
double G_M_p_Ye2018(const Elastic& m, double q2);
double G_M_n_Ye2018(const Elastic& m, double q2);

// NucleonCurrent.cpp
double F_A_dipole(const Elastic& m, double q2);
double F_A_z_expansion(const Elastic& m, double q2);

// NuclearCorrections.cpp
double nuclear_one(const Elastic& m, double q2);
double nuclear_SinghD(const Elastic& m, double q2);
double nuclear_Gatto(const Elastic& m, double q2);

}  // namespace qekit::evaluators
