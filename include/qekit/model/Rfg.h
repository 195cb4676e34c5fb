// Rfg.h: charged-current quasi-elastic scattering on a nucleus in the
// relativistic Fermi gas (RFG) of Smith and Moniz, with MiniBooNE's
// Pauli-blocking scale kappa.
//
//   nu_mu + n -> mu- + p  (per target neutron),  nubar_mu + p -> mu+ + n  (per target proton).
//
// The bound nucleons fill the Fermi sphere |p| < p_F.  A struck nucleon of
// momentum p has the on-shell energy E = sqrt(p^2 + M_i^2) but enters the
// current and energy conservation with the bound four-momentum
// P = (E - E_B, p); the outgoing nucleon is on shell and must leave the Fermi
// sea.  The nucleon tensor is the free one, built from the form factors of a
// configured Elastic (every parametrization it knows), so the free-nucleon
// Llewellyn Smith cross-section is recovered for p_F -> 0, E_B -> 0.
//
// References:
//   R. A. Smith, E. J. Moniz, Nucl. Phys. B43 (1972) 605; erratum B101 (1975) 547.
//   C. H. Llewellyn Smith, Phys. Rept. 3 (1972) 261 (nucleon current, A, B, C).
//   MiniBooNE, Phys. Rev. Lett. 100 (2008) 032301 (kappa);
//   MiniBooNE, Phys. Rev. D 81 (2010) 092005 (p_F = 220 MeV, E_B = 34 MeV,
//   kappa = 1.007, Q2_QE reconstruction).
//
// Conventions: Q2 = -q^2 >= 0 (GeV^2; Elastic's q2 is -Q2), omega = E_nu - E_mu
// the energy transfer (GeV), E the on-shell energy of the struck nucleon
// (GeV).  isign as in Elastic::dsigma_dq2: -1 neutrino, +1 antineutrino.
// Cross-sections per target nucleon in 1e-38 cm^2 (sigma), 1e-38 cm^2/GeV^2
// (dsigma/dQ2, dsigma/dQ2_QE) and 1e-38 cm^2/GeV^3 (d2sigma/dQ2 domega).
//
// Choices where the model leaves one open:
//   - kappa multiplies the Pauli lower bound on the initial-nucleon energy,
//     E >= kappa (sqrt(p_F^2 + M_f^2) - omega + E_B) (MiniBooNE's definition);
//     the lower limit of the E integral is the larger of this bound and the
//     kinematic one (smallest E for which |cos theta_pq| <= 1).
//   - Flux factor: the lab-frame rate 1/(4 E_nu E) of a nucleon of on-shell
//     energy E (Smith-Moniz), which makes the E integrand a quadratic
//     polynomial.  The azimuthal average of E_nu/(P.k) used in one public
//     generator instead raises sigma by 4-5.5 % at 0.5-2 GeV.
//   - The coupling G_F^2 |V_ud|^2 (Elastic's factor on G_F^2, set_V_ud) and
//     the nucleon mass M inside the nucleon tensor (the mass of tau, of xi F_2 and of the pion-pole F_P) are
//     those of the free-nucleon model (KitConstants.h), so that RFG/free ratios carry
//     no difference of constants; the kinematic masses of the neutron and the
//     proton are PDG 2024 values.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qekit/model/Elastic.h"

namespace rfg {

// Nucleon masses (GeV), PDG 2024 (CODATA 2022): 939.56542194 MeV, 938.27208943 MeV.
constexpr double M_neutron = 0.93956542194;
constexpr double M_proton = 0.93827208943;

// Smallest Fermi momentum the gas accepts (GeV).  The E integral runs over
// [E_lo, E_F] with E_F - M = p_F^2/(2M) (5e-7 GeV at p_F = 1 MeV), and the
// omega band is p_F |q|/M wide: both are differences of numbers of order M,
// so rounding enters the gas's cross-sections at ~eps M^2/p_F^2 relative.
// With E_B = 0 and equal masses the gas must give the free nucleon up to
// ~2 (p_F/M)^2; measured (dsigma/dQ2 and sigma at 0.3-10 GeV, nu and nubar,
// against Elastic): 2e-6 at p_F = 1 MeV, 2e-8 at 0.1 MeV (the closest), then
// rounding takes over, 2e-6 at 10 keV, GSL roundoff failures (nan in the
// tables) at 1-3 keV, and at 10 eV E_F rounds to M and sigma is 0.  At 1 MeV
// rounding is ~1e-10, far below every tolerance the tools accept (1e-8);
// a smaller p_F is refused: its limit is the free nucleon (--nuclear one).
constexpr double smallest_p_F = 0.001;

// Binding energy assumed by MiniBooNE's Q2_QE reconstruction (GeV), PRD 81 (2010) 092005.
constexpr double E_B_miniboone = 0.034;

// The transverse enhancement of Bodek, Budd and Christy (Eur. Phys. J. C 71
// (2011) 1726, arXiv:1106.0340): the ratio of the measured to the
// independent-nucleon transverse quasi-elastic response of carbon,
//   R_T(Q2) = 1 + A Q2 exp(-Q2/B),
// put into the magnetic form factors of bound nucleons, G_M^{p,n} -> G_M^{p,n}
// sqrt(R_T); G_E and the axial form factors are unchanged.  A = 0: none.
struct TransverseEnhancement {
    double A = 0.0;   // GeV^-2 (the paper's fit: 6.0)
    double B = 0.34;  // GeV^2 (the paper's fit: 0.34)
    bool on() const { return A != 0.0; }
};

// R_T(Q2) = 1 + A Q2 exp(-Q2/B) (Bodek, Budd, Christy 2011), Q2 in GeV^2.
double transverse_ratio(const TransverseEnhancement& tem, double Q2);

// The sea of a local Fermi gas: a radial quadrature of the nucleus's density
// rho(r) (normalised to A), with at each node the isoscalar local Fermi
// momentum k(r) = hbar c (3 pi^2 rho(r)/2)^(1/3) (GeV) and the node's share of
// the nucleons (the shares sum to 1), ascending in k.  A species' local Fermi
// momentum is k (2N/A)^(1/3) or k (2Z/A)^(1/3): one density shape for
// protons and neutrons, as the global gas's p_F below.
struct LocalSea {
    std::vector<double> k;      // GeV, ascending
    std::vector<double> share;  // of the nucleons, sum 1
};

// A hole spectral function as the gas's sea: levels of removal energy E[j] (GeV) with widths dE[j] (GeV),
// and on an ascending momentum grid p (GeV, p[0] >= 0) the values S[j * p.size() + i] (GeV^-4) at p[i],
// linear in p between grid points and 0 beyond the last; per nucleon: sum_j dE[j] int 4 pi p^2 S dp = 1
// (the builder normalises). Not owned, like LocalSea.
// Below p[0] > 0 each level's S is its value at p[0] (S is smooth and even in the vector p, flat at p = 0).
// A struck nucleon of momentum p and removal energy E[j] (Benhar, Farina, Nakamura, Sakuda, Seki, Phys. Rev.
// D 72 (2005) 053005, the impulse approximation) enters as the global gas's nucleon with E_B = E[j]: see
// Parameters below and RfgSpectralSea.cpp.
struct SpectralSea {
    std::vector<double> E, dE, p, S;
};

// sum_j dE[j] int 4 pi p^2 S_j(p) dp of a spectral sea as the gas reads it (linear between grid points,
// flat below p[0], zero beyond the last): the number of nucleons it holds, 1 for the gas.  In closed form
// on each grid interval; a builder normalises with it.  Sizes as SpectralSea asks (else 0).
double spectral_norm(const SpectralSea& sea);

// The nucleus.  Defaults: carbon as fitted by MiniBooNE (PRD 81 (2010) 092005)
// with kappa = 1.  M_n, M_p are the kinematic masses of the neutron and proton
// (for an antineutrino the struck nucleon is the proton).
//
// The two species fill spheres of Fermi momenta p_F (2N/A)^(1/3) (neutrons)
// and p_F (2Z/A)^(1/3) (protons), N/A = neutron_share: equal densities of
// nucleons, in proportion N : Z; for N = Z both are p_F.  The struck
// nucleon comes from its species' sphere, the outgoing one must leave the
// sphere of its own.
//
// With `sea` the gas is local (a local Fermi gas): at each node of the sea
// its own global gas with the species' local Fermi momenta, E_B and kappa
// the same everywhere, averaged with the nodes' shares; p_F is then unused.
// The sea is not owned: it must outlive every gas built with it.
//
// With `spectral` (exclusive with `sea`) the struck nucleon is drawn from a
// hole spectral function: of momentum p and removal energy E_j with
// probability d3p dE S(p, E_j), it enters exactly as the global gas's nucleon
// with E_B = E_j (on-shell energy sqrt(p^2 + M_i^2), bound four-momentum
// (sqrt(p^2 + M_i^2) - E_j, p), the free tensor, the outgoing nucleon on
// shell), and the outgoing nucleon is Pauli-blocked as in the global gas, by
// the sphere of its species of p_F (and kappa): E >= kappa (E'_F - omega + E_j).
// E_B is then unused.  S = 3/(4 pi p_F^3) theta(p_F - p) delta(E - E_B) is
// the global gas; a sum of such terms the sum of the gases.  Not owned either.
struct Parameters {
    double p_F = 0.220;          // GeV, Fermi momentum (initial and blocking Fermi sea)
    double E_B = 0.034;          // GeV, binding energy of the struck nucleon
    double kappa = 1.0;          // Pauli-blocking scale (MiniBooNE), dimensionless
    double M_n = M_neutron;      // GeV
    double M_p = M_proton;       // GeV
    double neutron_share = 0.5;  // N/A
    TransverseEnhancement tem{};
    const LocalSea* sea = nullptr;
    const SpectralSea* spectral = nullptr;
};

// The Fermi momentum (GeV) of the neutrons (neutron = true) or the protons of
// a sphere of isoscalar Fermi momentum p_F in a nucleus of N/A = share:
// p_F (2 share)^(1/3), p_F (2 (1 - share))^(1/3); exactly p_F at share 1/2.
double species_fermi_momentum(double p_F, double share, bool neutron);

// kappa (E'_F + E_B) - E_F (GeV) for the reaction isign (-1 neutrino: the
// struck nucleon a neutron, the outgoing a proton; +1 the reverse), E_F and
// E'_F the Fermi energies sqrt(p_F^2 + M^2) of the struck and the outgoing
// nucleon: MiniBooNE's Pauli bound at omega = 0 less the top of the Fermi
// sea.  Where it is negative the bound blocks nothing at small omega; where
// it changes sign, as a function of p_F, E_B or kappa, blocking sets in and
// every prediction of the gas bends (near kappa = 0.966 for carbon).
double pauli_onset_gap(const Parameters& p, int isign);

// The five coefficients of the spin-averaged nucleon tensor
//   H^{mu nu} = 4M^2 [ -g W1 + P^mu P^nu W2/M^2 - i eps^{mu nu rho sigma} P_rho q_sigma W3/(2M^2)
//                      + q^mu q^nu W4/M^2 + (P^mu q^nu + q^mu P^nu) W5/(2M^2) ]
// for the current F1 gamma^mu + i F2 sigma^{mu nu} q_nu/(2M) - F_A gamma^mu gamma5 - F_P q^mu gamma5/M,
// with F_A(0) > 0 for the V-A current; dimensionless.
struct Responses {
    double W1, W2, W3, W4, W5;
};

// W1..W5 from F1 = F_1^V, F2 = xi F_2^V, F_A, F_P (the sign convention above)
// and tau = Q2/(4M^2):
//   W1 = tau (F1+F2)^2 + (1+tau) F_A^2,  W2 = W5 = F1^2 + tau F2^2 + F_A^2,
//   W3 = 2 F_A (F1+F2),  W4 = -F1 F2/2 - F_A F_P + tau F_P^2 - (1-tau) F2^2/4.
Responses responses(double F1, double F2, double FA, double FP, double tau);

// The responses of a configured free-nucleon model at Q2 (GeV^2).  Elastic's
// F_A carries the sign of its g_A, negative for the V-A current (its B term
// enters neutrino cross-sections with isign = -1), so F_A and F_P change sign
// here.
Responses responses(const Elastic& model, double Q2);

// The responses of a configured free-nucleon model at Q2 (GeV^2) as a
// quadratic in its axial form factor F = Elastic::F_A(-Q2) (its sign; F_P
// follows F_A by pion-pole dominance, F_P = r F):
//   W = constant + F linear + F^2 square,
// from responses() above with FA = -F, FP = -r F:
//   constant: W1 = tau (F1+F2)^2, W2 = W5 = F1^2 + tau F2^2, W3 = 0,
//             W4 = -F1 F2/2 - (1-tau) F2^2/4;
//   linear:   W3 = -2 (F1+F2), the others 0;
//   square:   W1 = 1 + tau, W2 = W5 = 1, W3 = 0, W4 = tau r^2 - r.
// The vector form factors are evaluated once, each Sachs form factor once.
struct ResponsesInFA {
    Responses constant, linear, square;
};
ResponsesInFA responses_in_F_A(const Elastic& model, double Q2);
// The same from given vector form factors (F1 = F_1^V, F2 = xi F_2^V), tau
// and r = F_P/F_A.
ResponsesInFA responses_in_F_A(const Elastic::VectorFormFactors& v, double tau, double r);

// A cross-section at fixed kinematics as a + b F + c F^2 in the axial form
// factor F = Elastic::F_A(-Q2) of the nucleon (units of the cross-section),
// with the Q2 (GeV^2) at which F is to be taken.
struct AxialQuadratic {
    double a = 0.0, b = 0.0, c = 0.0;
    double Q2 = 0.0;
    double at(double F) const { return a + F * (b + F * c); }
};

// A four-vector (t, x, y, z) in GeV; metric (+,-,-,-).
struct FourVector {
    double t, x, y, z;
};
double dot(const FourVector& a, const FourVector& b);

// S = L_{mu nu} H^{mu nu} / (32 M^2) (GeV^2) for a nucleon four-momentum P
// (on or off shell), neutrino k, charged lepton kp, q = k - kp; eta = +1 for
// neutrinos, -1 for antineutrinos:
//   S = 2(k.k') W1 + [2(P.k)(P.k') - P^2 (k.k')] W2/M^2 + eta [(P.k)(q.k') - (q.k)(P.k')] W3/M^2
//     + [2(q.k)(q.k') - q^2 (k.k')] W4/M^2 + [(P.k)(q.k') + (q.k)(P.k') - (P.q)(k.k')] W5/M^2.
// For P = (M, 0) it is (M^2/2)[A + B(s-u)/M^2 + C(s-u)^2/M^4] of Llewellyn Smith.
double contraction(const FourVector& P, const FourVector& k, const FourVector& kp, const Responses& W, double M,
                   int eta);

// An interval [lo, hi] (empty when hi <= lo).
struct Interval {
    double lo, hi;
    bool empty() const { return !(hi > lo); }
};

// Result of an adaptive integration: value, GSL's absolute error estimate,
// GSL status (0 = converged to the requested tolerance).
struct Integral {
    double value = 0.0;
    double abserr = 0.0;
    int status = 0;
};

class FermiGas {
public:
    // The gas keeps a pointer to `nucleon`, which must outlive it; changes to
    // the nucleon (m_A, parametrizations) are seen by the next evaluation.
    // Throws std::invalid_argument unless p_F >= smallest_p_F, E_B >= 0,
    // kappa > 0 and the masses are positive (all finite), and for a spectral
    // sea unless its sizes agree, p ascends from p[0] >= 0, E >= 0, dE > 0,
    // S >= 0 (all finite) and it holds one nucleon to 1e-6 (spectral_norm).
    FermiGas(const Elastic& nucleon, const Parameters& parameters = Parameters{});

    const Parameters& parameters() const { return par; }
    const Elastic& nucleon() const { return *model; }

    // The responses of the gas's nucleon at Q2 (GeV^2) as they enter here:
    // rfg::responses / responses_in_F_A of the nucleon, with the magnetic
    // form factors enhanced by sqrt(R_T) when the parameters ask.
    Responses nucleon_responses(double Q2) const;
    ResponsesInFA nucleon_responses_in_F_A(double Q2) const;

    // --- Kinematics of the struck nucleon (GeV) ---------------------------
    // The Fermi momentum of the struck nucleon's species (of a local gas: the
    // largest of its sea; of a spectral sea: the largest momentum at which
    // it is not zero), and of the outgoing nucleon's.
    double fermi_momentum(int isign) const;
    double final_fermi_momentum(int isign) const;
    // The omega below which the Pauli bound blocks every struck nucleon (of
    // a local gas: the smallest over its sea; of a spectral sea: that of its
    // smallest removal energy).
    double omega_floor(int isign) const;
    // E_hi = sqrt(p_F^2 + M_i^2), the top of the Fermi sea.
    double e_fermi(int isign) const;
    // The removal energies of the struck nucleons (GeV): [E_B, E_B], of a
    // spectral sea the smallest and largest E[j] of its levels that hold
    // nucleons.  The bounds below (e_kinematic, e_pauli, e_low,
    // contraction_averaged) are those of a nucleon of the smallest; a
    // spectral sea's omega_band is the union of its levels' bands.
    Interval removal_energies() const;
    // Smallest on-shell E for which energy conservation allows |cos theta_pq| <= 1.
    double e_kinematic(double Q2, double omega, int isign) const;
    // MiniBooNE's Pauli bound kappa (sqrt(p_F^2 + M_f^2) - omega + E_B).
    double e_pauli(double omega, int isign) const;
    // Lower limit of the E integral: max(e_kinematic, e_pauli).
    double e_low(double Q2, double omega, int isign) const;
    // omega reachable at Q2 by a nucleon on the Fermi surface.
    Interval omega_band(double Q2, int isign) const;
    // Allowed omega at (e_nu, Q2): nuclear band, Pauli bound and muon kinematics.
    Interval omega_range(double Q2, int isign, double e_nu) const;
    // Q2 where omega_range is not empty (empty below threshold).
    Interval q2_range(int isign, double e_nu) const;

    // --- The levels of a spectral sea --------------------------------------
    // How many levels of a spectral sea hold nucleons (0 for a global or a
    // local gas), and the gas of level j alone (0 <= j < spectral_levels()),
    // with its share of the nucleons: the sea's cross-sections are the sums
    // of its levels', each a gas of one removal energy whose kinks of the E
    // limit are cut where an integral would meet them.  It keeps this gas's
    // pointers (the nucleon, the sea).
    std::size_t spectral_levels() const;
    FermiGas spectral_level(std::size_t j) const;
    // Of a spectral sea: the x in (xs.front(), xs.back()) where, along the
    // path x -> at(x) = (Q2, omega) (GeV^2, GeV), a level's lower E limit
    // crosses a grid point at which its S bends, so that the second
    // derivative of d2sigma/dQ2 domega jumps (a break point of an integral
    // along the path; the many small jumps of a fine grid look like noise
    // to an adaptive rule).  Bracketed between the samples xs (ascending),
    // refined by Brent; sorted.  Empty for a global or a local gas.
    std::vector<double> bends_along(int isign, const std::function<std::pair<double, double>(double)>& at,
                                    const std::vector<double>& xs) const;

    // <S>_phi (GeV^2): the contraction averaged over the azimuth of the struck
    // nucleon around q, for on-shell energy E, at (e_nu, Q2, omega).
    double contraction_averaged(double E, double Q2, double omega, const Responses& W, int isign, double e_nu) const;

    // --- Cross-sections per target nucleon --------------------------------
    // d2sigma/dQ2 domega, 1e-38 cm^2/GeV^3; zero outside the allowed region.
    double d2sigma_dQ2domega(double Q2, double omega, int isign, double e_nu) const;
    // dsigma/dQ2, 1e-38 cm^2/GeV^2.
    double dsigma_dQ2(double Q2, int isign, double e_nu) const;
    // d2sigma/dT dcos of the charged lepton (kinetic energy T in GeV, angle
    // cos theta to the beam) from e_nu (GeV), 1e-38 cm^2/GeV per target
    // nucleon, as the quadratic in F_A of the nucleon at the event's Q2: the
    // value of qekit::d2sigma_dTdcos (MuonKinematics.h) up to rounding, in
    // one pass (the lepton kinematics and the omega range once, each Sachs
    // form factor once).  Zero (a = b = c = 0) outside the allowed region.
    AxialQuadratic d2sigma_dTdcos_in_F_A(double T, double cos_theta, int isign, double e_nu) const;
    // dsigma/dQ2_QE, 1e-38 cm^2/GeV^2, Q2_QE reconstructed from the muon as
    // MiniBooNE does with binding E_B_reco (see q2_qe); throws std::runtime_error
    // when an omega integral fails to reach rtol.
    double dsigma_dQ2QE(double Q2QE, int isign, double e_nu, double E_B_reco = E_B_miniboone, double rtol = 1e-6) const;
    // sigma(e_nu), 1e-38 cm^2, to relative tolerance rtol (adaptive in Q2).
    Integral sigma(int isign, double e_nu, double rtol = 1e-6) const;

    // Cross-section in bins of reconstructed Q2_QE at e_nu (1e-38 cm^2 per
    // bin, not divided by the width): edges ascending, result[b] for
    // [edges[b], edges[b+1]).  Fixed Gauss-Legendre grids (panels in Q2).
    std::vector<double> sigma_in_q2qe_bins(const std::vector<double>& edges, int isign, double e_nu,
                                           double E_B_reco = E_B_miniboone) const;

    // Q2_QE of a true event (e_nu, Q2, omega), MiniBooNE's reconstruction from
    // the muon alone assuming a struck nucleon at rest with energy M_i - E_B_reco:
    //   E_QE = [2 M~ E_mu - (M~^2 + m^2 - M_f^2)] / [2 (M~ - E_mu + |k'| cos theta)],  M~ = M_i - E_B_reco,
    //   Q2_QE = 2 E_QE (E_mu - |k'| cos theta) - m^2,
    // with |k'| cos theta = E_mu - (Q2 + m^2)/(2 e_nu).  Infinite when the denominator vanishes.
    double q2_qe(double Q2, double omega, int isign, double e_nu, double E_B_reco = E_B_miniboone) const;

    // Integration grids of the binned and folded cross-sections (fixed rules).
    struct Grid {
        int q2_panels = 120;   // Gauss-Legendre panels on the Q2 support (in sqrt(Q2))
        int q2_nodes = 4;      // nodes per Q2 panel
        int omega_nodes = 12;  // nodes per smooth piece of the omega interval
    };
    void set_grid(const Grid& g) { grid = g; }

    // Nodes of the Q2 quadrature at e_nu and, for each, the integral over
    // omega of d2sigma/dQ2domega / W_i split at the given Q2_QE bin edges:
    // sigma_b = sum_n weight_n sum_i W_i(Q2_n) c[n][b][i].  The basis of the
    // flux-folded predictions (the cross-section is linear in W1..W5).
    struct BinnedNode {
        double Q2;
        int bin;                  // index into the bins, -1 below, nbins above
        std::array<double, 5> c;  // 1e-38 cm^2 per unit W_i (weights included)
    };
    std::vector<BinnedNode> binned_nodes(const std::vector<double>& edges, int isign, double e_nu,
                                         double E_B_reco) const;

private:
    struct Reaction;
    Reaction reaction(int isign) const;
    // Of a spectral sea: the reaction of its level j alone (removal energy
    // E_B = E[j], its Pauli floor), a global gas but for its E integral.
    Reaction level(const Reaction& r, std::size_t j) const;
    std::size_t levels(const Reaction& r) const;
    Interval q2_range(const Reaction& r, double e_nu) const;
    double dsigma_dQ2(const Reaction& r, double Q2, double e_nu) const;
    Integral sigma(const Reaction& r, double e_nu, double rtol) const;
    double dsigma_dQ2QE(const Reaction& r, double Q2QE, double e_nu, double E_B_reco, double rtol) const;
    double e_kinematic(const Reaction& r, double Q2, double omega) const;
    double e_pauli(const Reaction& r, double omega) const;
    double kink_gap(const Reaction& r, double Q2, double omega) const;
    Interval band(const Reaction& r, double Q2) const;
    double omega_lepton(const Reaction& r, double Q2, double e_nu) const;
    double omega_pauli(const Reaction& r) const;
    Interval omega_range(const Reaction& r, double Q2, double e_nu) const;
    // What the contraction's coefficients share at one (Q2, omega, e_nu):
    // |q|, E_mu, the lepton products and the frame (RfgResponse.cpp).
    struct Transfer {
        double qv, E_mu, kkp, qk, qkp, kz, kx2, eps, D;
        double E_B;  // the struck nucleon's removal energy
    };
    Transfer transfer(const Reaction& r, double Q2, double omega, double e_nu) const;
    std::array<double, 5> coefficients(const Reaction& r, const Transfer& t, double E, double Q2, double omega,
                                       double e_nu) const;
    std::array<double, 5> coefficients(const Reaction& r, double E, double Q2, double omega, double e_nu) const;
    std::array<double, 5> d2sigma_coefficients(const Reaction& r, double Q2, double omega, double e_nu) const;
    std::vector<double> omega_breaks(const Reaction& r, double Q2, Interval range) const;
    std::vector<double> sea_omega_breaks(const Reaction& r, double Q2, Interval range) const;
    std::vector<double> spectral_omega_breaks(const Reaction& r, double Q2, Interval range) const;
    std::vector<double> knot_crossings(const Reaction& r, double Q2, Interval range) const;
    std::array<double, 5> bent_piece(const Reaction& r, double Q2, double a, double b, double e_nu, int nodes,
                                     const std::vector<double>& bends) const;
    std::vector<double> bend_crossings(const Reaction& r, const std::function<double(double)>& e_low,
                                       const std::vector<double>& xs) const;
    std::vector<double> q2_breaks(const Reaction& r, double e_nu, Interval support) const;
    std::array<double, 5> omega_integral(const Reaction& r, double Q2, double a, double b, double e_nu,
                                         int nodes) const;

    // The E integral of a local gas at one (Q2, omega): the sea's nodes
    // summed in closed form (RfgLocalSea.cpp).
    struct SeaSums;
    static std::shared_ptr<const SeaSums> sea_sums_of(const LocalSea& sea, const Parameters& p, int isign);
    std::array<double, 5> sea_integral(const Reaction& r, const Transfer& t, double Q2, double omega,
                                       double e_nu) const;

    // The E integral of a spectral sea at one (Q2, omega): each level's in
    // closed form from sums over its momentum grid (RfgSpectralSea.cpp).
    struct SpectralSums;
    static std::shared_ptr<const SpectralSums> spectral_sums_of(const SpectralSea& sea, const Parameters& p, int isign);
    std::array<double, 5> spectral_integral(const Reaction& r, const Transfer& t, double Q2, double omega,
                                            double e_nu) const;
    // The coefficients of <S>_phi per unit W_i as quadratics in x = E - M_i:
    // [i][n] the factor on x^n.
    std::array<std::array<double, 3>, 5> coefficients_in_x(const Reaction& r, const Transfer& t, double Q2,
                                                           double omega, double e_nu) const;

    const Elastic* model;
    Parameters par;
    Grid grid;
    // Of a local gas, for the neutrino and the antineutrino reaction.
    std::shared_ptr<const SeaSums> sea_sums[2];
    // Of a spectral sea, the same.
    std::shared_ptr<const SpectralSums> spectral_sums[2];
};

// Flux-averaged dsigma/dQ2_QE in bins, per target nucleon, 1e-38 cm^2/GeV^2:
//   <dsigma/dQ2_QE>_b = sum_j Phi_j sigma_b(E_j) / (sum_j Phi_j * width_b),
// the flux Phi_j given per energy bin [e_lo_j, e_hi_j) (any units; the sum
// runs over the whole flux), each bin sampled at Gauss-Legendre points in E.
// The geometry (nodes, limits, Q2_QE of each node) is set up once; evaluate()
// then needs only the nucleon responses, so a fit of m_A re-evaluates quickly.
// It keeps a pointer to the gas (which must outlive it) and evaluates with the
// gas's nucleon as it is at the call; the gas's p_F, E_B, kappa are those of
// the set-up.
class FoldedQ2QE {
public:
    struct FluxBin {
        double e_lo, e_hi, phi;
    };
    // Runs job(k) for every k in [0, count), in any order and on any thread
    // (e.g. a thread pool of the caller's); each job writes its own results.
    using ParallelFor = std::function<void(long count, const std::function<void(long k)>& job)>;
    // Throws std::invalid_argument on bad edges (not ascending) or flux
    // (negative, empty).  With `parallel`, the nodes of the flux bins are
    // set up through it, bin by bin, and joined in the bins' order: the
    // same nodes as without.
    FoldedQ2QE(const FermiGas& gas, const std::vector<FluxBin>& flux, const std::vector<double>& edges, int isign,
               double E_B_reco = E_B_miniboone, int energy_points = 2, const ParallelFor& parallel = nullptr);
    // The flux-averaged dsigma/dQ2_QE per bin with the gas's current nucleon.
    std::vector<double> evaluate() const;
    // Flux-averaged sigma over all Q2_QE (1e-38 cm^2), from the last set-up nodes.
    double evaluate_total() const;
    // evaluate() for each of `axial`: the vector form factors of the gas's
    // nucleon, the axial form factor of axial[k] (result[k][bin]); one pass
    // over the nodes, the vector responses once per node
    // (responses_in_F_A).  Equal to evaluate() with the gas's nucleon given
    // axial[k]'s F_A up to rounding.
    std::vector<std::vector<double>> evaluate_axial(const std::vector<Elastic>& axial) const;

private:
    const FermiGas* gas;
    std::vector<double> edges;
    double phi_total = 0.0;
    std::vector<FermiGas::BinnedNode> nodes;  // flux weights folded into c
};

}  // namespace rfg
