// Elastic.h: charged-current quasi-elastic (CCQE) neutrino-nucleon scattering.
//
// Class Elastic holds one configuration of the model (a parametrization name
// for each of the four Sachs form factors, the nuclear correction, the axial
// form factor (dipole in the axial mass, or a z expansion), the axial
// coupling, the lepton mass, a factor on the induced pseudoscalar form factor
// and the coupling factor on G_F^2) and evaluates, as functions of the four-momentum
// transfer squared q2 and of the neutrino energy e_nu:
//   - the electromagnetic form factors G_E^p, G_E^n, G_M^p, G_M^n,
//   - the isovector and axial form factors F_1^V, xi F_2^V, F_A, F_P,
//   - the Llewellyn Smith structure terms A, B, C,
//   - the kinematic limits of q2 and the threshold energy,
//   - a nuclear correction factor,
//   - dsigma/dq2 and sigma(e_nu).
//
// Units: energies and masses in GeV, q2 in GeV^2 (space-like transfers are
// negative), dsigma/dq2 in 1e-38 cm^2/GeV^2, sigma in 1e-38 cm^2.
//
// Reference: C. H. Llewellyn Smith, Phys. Rept. 3 (1972) 261, eqs. (3.18),
// (3.22) for the cross-section and the structure terms A, B, C.
//
// The parametrization names are those of the form-factor registry
// (FormFactorRegistry.h); each is resolved once, when it is set.  The
// operations are spread over one source file per topic:
//   ElasticConfig.cpp       configuration, names resolved through the registry
//   VectorFormFactors.cpp   Sachs form factors of the original parametrizations
//   NucleonCurrent.cpp      F_1^V, xi F_2^V, F_A, F_P
//   StructureTerms.cpp      Llewellyn Smith A, B, C
//   ElasticKinematics.cpp   threshold and q2 limits
//   NuclearCorrections.cpp  SinghD and Gatto factors
//   ElasticCrossSection.cpp dsigma/dq2 and its F_A slope
//   ElasticSigma.cpp        sigma(e_nu): trapezoid refinement, midpoint sum
//
// Every operation is a pure function of its arguments and the stored
// configuration; nothing is cached.  The one exception is the refinement
// counter nstep_int of the trapezoid integration, so two integrations must
// not run on one object at the same time (one object per thread).
#pragma once

#include <optional>

#include "qekit/model/KitConstants.h"
#include "qekit/model/TrapezoidRefinement.h"
#include "qekit/model/ZExpansion.h"

namespace qekit {

// |x|; a NaN argument gives NaN.
double dabs(double x);

}  // namespace qekit

class Elastic {
public:
    // Width of a configuration name field: at most NAME_SIZE - 1 characters
    // are kept, a longer name is truncated.
    static constexpr int NAME_SIZE = 30;

    // Names: nuclear correction, then the parametrizations of G_E^p, G_E^n,
    // G_M^p, G_M^n.  mA: axial mass (GeV); gAcon: axial coupling F_A(0);
    // ml: charged lepton mass (GeV); gPfact: factor on F_P.  Each name is
    // looked up here (and by its setter); a name that is not recognised is
    // accepted and stops the run when the first evaluation reaches it.
    Elastic(const char* nucCorrectionType, const char* fun_GEp, const char* fun_GEn, const char* fun_GMp,
            const char* fun_GMn, double mA, double gAcon, double ml, double gPfact);

    // Electromagnetic (Sachs) form factors; q2 in GeV^2.
    double dipole(double q2) const;
    double G_E_V(double q2) const;
    double G_E_p(double q2) const { return eval_G_E_p(*this, q2); }
    double G_E_p_dipole(double q2) const;
    double G_E_p_Zorv_CS(double q2) const;
    double G_E_p_Zorv_CS_HallA(double q2) const;
    double G_E_p_Olsson(double q2) const;
    double G_E_n(double q2) const { return eval_G_E_n(*this, q2); }
    double G_E_n_zero(double q2) const;
    double G_E_n_Krutov(double q2) const;
    double G_E_n_Galster(double q2) const;
    double G_E_n_Zorv(double q2) const;
    double G_M_V(double q2) const;
    double G_M_p(double q2) const { return eval_G_M_p(*this, q2); }
    double G_M_p_dipole(double q2) const;
    double G_M_p_Olsson(double q2) const;
    double G_M_p_Zorv_CS(double q2) const;
    double G_M_p_Zorv_CS_HallA(double q2) const;
    double G_M_n(double q2) const { return eval_G_M_n(*this, q2); }
    double G_M_n_dipole(double q2) const;
    double G_M_n_Olsson(double q2) const;
    double G_M_n_Zorv(double q2) const;
    double G_M_n_Kubon(double q2) const;

    // Isovector Dirac and Pauli (times xi) form factors, axial and induced
    // pseudoscalar form factors; dimensionless.  F_A follows the axial
    // parametrization (set_axial); F_P follows F_A.
    double F_1_V(double q2) const;
    double cF_2_V(double q2) const;
    double F_A(double q2) const { return eval_F_A(*this, q2); }
    // The dipole F_A = g_A / (1 - q2/m_A^2)^2 (q2 in GeV^2, m_A in GeV), the
    // axial form factor of set_axial("dipole"), and whether it is this one's.
    static double dipole_axial(double q2, double m_A, double g_A) {
        const double base = 1.0 - q2 / (m_A * m_A);
        return g_A / (base * base);
    }
    bool axial_is_dipole() const;
    double F_P(double q2) const;
    // F_1^V and xi F_2^V together, each of the four Sachs form factors
    // evaluated once (the same doubles as F_1_V and cF_2_V).
    struct VectorFormFactors {
        double F1, F2;
    };
    VectorFormFactors vector_form_factors(double q2) const;
    // The same from the four Sachs form factors at q2 (GeV^2), given.
    static VectorFormFactors vector_form_factors(double q2, double G_E_p, double G_E_n, double G_M_p, double G_M_n);
    // F_P by pion-pole dominance from a given F_A at q2 (F_P(q2) is
    // F_P_from(q2, F_A(q2))); F_P_from(q2, 1) is the ratio F_P/F_A.
    double F_P_from(double q2, double F_A) const;

    // Llewellyn Smith structure terms; dimensionless.
    double A(double q2) const;
    double B(double q2) const;
    double C(double q2) const;

    // Kinematics: allowed range q2_max <= q2 <= q2_min (GeV^2) at e_nu (GeV),
    // threshold energy (GeV), q2 at a centre-of-mass angle.
    double q2_min(double e_nu) const;
    double q2_max(double e_nu) const;
    double e_min() const;
    double q_squared(double e_nu, double M_1, double M_2, double cos_theta) const;

    // dsigma/dq2 in 1e-38 cm^2/GeV^2; isign is the sign of the B term
    // (-1 neutrino, +1 antineutrino).
    double dsigma_dq2(double q2, int isign, double e_nu) const;

    // dsigma/dq2 and its derivative with respect to F_A at the same q2, the
    // vector form factors fixed and F_P following F_A (F_P is proportional
    // to F_A); the derivative in 1e-38 cm^2/GeV^2 per unit F_A, 0 where
    // dsigma/dq2 is held at qekit::very_small.
    struct DsigmaSlope {
        double value, d_dF_A;
    };
    DsigmaSlope dsigma_dq2_slope(double q2, int isign, double e_nu) const;

    // sigma in 1e-38 cm^2: trapezoid refinement (one stage per trapzd call,
    // to 0.1% between successive stages, each acceptance confirmed by the
    // stage after it) and a fixed 20000-interval midpoint sum.
    double trapzd(double sum_old, int ntimes, int isign, double e_nu);
    double sigma(int isign, double e_nu);
    // The refinement behind sigma, with its stages and evaluations counted,
    // without sigma's message or its effect on the stage counter; e_nu above
    // the threshold (GeV), value in 1e-38 cm^2.
    qekit::TrapezoidRefinement sigma_refinement(int isign, double e_nu) const;
    double sigma_old(int isign, double e_nu);

    // A with a break-down of its main terms on standard output; A at q2 = 0
    // in closed form.
    double Awrite(double q2) const;
    double A_q2zero() const;

    // tau = -q2/(4 M^2).
    double tau(double q2) const;

    const char* ret_nucCorrType() const { return nucCorrType; }
    const char* ret_fun_G_E_p() const { return fun_G_E_p; }
    const char* ret_fun_G_E_n() const { return fun_G_E_n; }
    const char* ret_fun_G_M_p() const { return fun_G_M_p; }
    const char* ret_fun_G_M_n() const { return fun_G_M_n; }
    double ret_m_A() const { return m_A; }
    double ret_g_A_con() const { return g_A_con; }
    double ret_m_l() const { return m_l; }
    double ret_g_P_fact() const { return g_P_fact; }

    // Axial form factor: "dipole" in m_A (the default), "zexp_deuterium"
    // (Meyer et al. 2016), "zexp_hydrogen" (MINERvA 2023),
    // "zexp_lattice2026" (Meyer 2026, lattice-QCD average) or
    // "zexp_hydrogen2025" (MINERvA hydrogen, k_max 6), each normalised to
    // F_A(0) = g_A_con.  Any other name, and "zexp" (the general
    // expansion, which needs its coefficients: set_axial(ZExpansion, name)),
    // throws std::invalid_argument and leaves the configuration unchanged.
    void set_axial(const char* name);
    // A z expansion of one's own (free coefficients, covariance, t_cut, t0),
    // completed by the sum rules for F_A(0) = g_A_con; ret_axial() then
    // gives name.  Throws std::runtime_error for t0 >= t_cut or t_cut <= 0.
    void set_axial(const qekit::ZExpansionFit& fit, const char* name);
    // A general z expansion (any k_max, with or without the sum rules),
    // completed for F_A(0) = g_A_con whatever g_A it was made with.
    void set_axial(const qekit::ZExpansion& expansion, const char* name);
    const char* ret_axial() const { return axial_name; }
    // The z expansion in use, or nullptr for the dipole.
    const qekit::ZExpansion* axial_expansion() const { return zexp ? &*zexp : nullptr; }

    // The factor on G_F^2 in dsigma/dq2.  the original model's default is
    // cos2Cabibo = 0.9737; set_V_ud(v) makes it |V_ud|^2 = v^2 (PDG 2024:
    // |V_ud| = 0.97373).
    void set_coupling(double factor) { coupling = factor; }
    void set_V_ud(double V_ud) { coupling = V_ud * V_ud; }
    double ret_coupling() const { return coupling; }

    void set_nucCorrType(const char* nucCorTyp);
    void set_fun_G_E_p(const char* fun_GEp);
    void set_fun_G_E_n(const char* fun_GEn);
    void set_fun_G_M_p(const char* fun_GMp);
    void set_fun_G_M_n(const char* fun_GMn);
    void set_m_A(double mA) { m_A = mA; }
    void set_g_A_con(double gAcon);
    void set_m_l(double ml) { m_l = ml; }
    void set_g_P_fact(double gPfact) { g_P_fact = gPfact; }

    // Nuclear correction factors; q2 in GeV^2.
    double Nuke(double q2) const { return eval_nuke(*this, q2); }
    double SinghD(double q2) const;
    double FermiGasGatto(double q2) const;

private:
    // The hadronic form factors at one q2, each evaluated once.  The values
    // depend only on q2 and the configuration, so sharing them between A, B
    // and C gives the same doubles as evaluating every occurrence afresh.
    struct FormFactors {
        double F1, F2, FA, FP;
    };
    FormFactors form_factors(double q2) const;

    // Kinematics at one energy, shared by both ends of the q2 range.
    struct CentreOfMass {
        double e_nu_cm, e_lep_cm, p_nu_cm, p_lep_cm;  // GeV
    };
    CentreOfMass centre_of_mass(double e_nu, double M_1, double M_2) const;
    double q_squared(const CentreOfMass& cm, double cos_theta) const;
    double forward_limit(const CentreOfMass& cm) const;
    struct AtEnergy {
        bool open;                       // not at or below the threshold
        double q2_forward, q2_backward;  // GeV^2, q2_min and q2_max (very_small when closed)
        double coef;                     // 1e-38 cm^2/GeV^2, prefactor of the bracket
        double e_nu_4M;                  // GeV^2, 4 M e_nu in s - u
    };
    AtEnergy at_energy(double e_nu) const;
    double dsigma_dq2(double q2, int isign, const AtEnergy& k) const;
    double A_of(double q2, const FormFactors& f) const;
    double B_of(double q2, const FormFactors& f) const;
    double C_of(double q2, const FormFactors& f) const;

    char nucCorrType[NAME_SIZE];
    char fun_G_E_p[NAME_SIZE];
    char fun_G_E_n[NAME_SIZE];
    char fun_G_M_p[NAME_SIZE];
    char fun_G_M_n[NAME_SIZE];
    double m_A;         // GeV
    double g_A_con;     // F_A(0), sign included
    double m_l;         // GeV
    double g_P_fact;    // factor on F_P
    int nstep_int = 0;  // new points of the next trapezoid stage

    // The configured names, each resolved by its setter to the function that
    // evaluates it through the form-factor registry (a name outside it to one
    // that stops the run).
    using Evaluator = double (*)(const Elastic&, double q2);
    Evaluator eval_G_E_p = nullptr;
    Evaluator eval_G_E_n = nullptr;
    Evaluator eval_G_M_p = nullptr;
    Evaluator eval_G_M_n = nullptr;
    Evaluator eval_nuke = nullptr;
    Evaluator eval_F_A = nullptr;
    char axial_name[NAME_SIZE] = "dipole";
    std::optional<qekit::ZExpansion> zexp;  // set for a z-expansion axial form factor
    double coupling = qekit::cos2Cabibo;    // factor on G_F^2
};
