// RfgTensor.cpp: the spin-averaged nucleon tensor of the charged weak
// current (responses W1..W5) and its contraction with the lepton tensor
// (C. H. Llewellyn Smith, Phys. Rept. 3 (1972) 261, for the current).
#include <cmath>

#include "RfgInternal.h"

namespace rfg {

using detail::M_tensor;

// FA and FP must already carry the sign that contraction() expects. W3 is the one response odd in
// FA, so reversing FA and FP together changes W3 alone. With F1 = 1, FA = -1 and F2 = FP = tau =
// 0, W1 = 1, W2 = W5 = 2, W3 = -2 and W4 = 0.
Responses responses(double F1, double F2, double FA, double FP, double tau) {
    const double F12 = F1 + F2;
    Responses W;
    W.W1 = tau * F12 * F12 + (1.0 + tau) * FA * FA;
    W.W2 = F1 * F1 + tau * F2 * F2 + FA * FA;
    W.W3 = 2.0 * FA * F12;
    W.W4 = -0.5 * F1 * F2 - FA * FP + tau * FP * FP - 0.25 * (1.0 - tau) * F2 * F2;
    W.W5 = W.W2;
    return W;
}

Responses responses(const Elastic& model, double Q2) {
    const double q2 = -Q2;
    const double tau = Q2 / (4.0 * M_tensor * M_tensor);
    const Elastic::VectorFormFactors v = model.vector_form_factors(q2);
    const double FA = model.F_A(q2);
    // The model's F_A and F_P are both negated here. F_P is derived from the unnegated F_A, so
    // their ratio is kept and W4 does not change.
    return responses(v.F1, v.F2, -FA, -model.F_P_from(q2, FA), tau);
}

ResponsesInFA responses_in_F_A(const Elastic& model, double Q2) {
    const double q2 = -Q2;
    const double tau = Q2 / (4.0 * M_tensor * M_tensor);
    // F_P evaluated at F_A = 1 serves as the ratio r, which holds only while F_P_from is
    // proportional to its F_A argument.
    return responses_in_F_A(model.vector_form_factors(q2), tau, model.F_P_from(q2, 1.0));
}

// r = F_P / F_A (pion-pole dominance).
ResponsesInFA responses_in_F_A(const Elastic::VectorFormFactors& v, double tau, double r) {
    const double F1 = v.F1, F2 = v.F2, F12 = F1 + F2;
    ResponsesInFA W;
    const double W2 = F1 * F1 + tau * F2 * F2;
    // Each W_i is constant + linear F_A + square F_A^2, with F_A in the model's own sign. The
    // minus in the W3 term therefore stands for the negation done in responses().
    W.constant = {tau * F12 * F12, W2, 0.0, -0.5 * F1 * F2 - 0.25 * (1.0 - tau) * F2 * F2, W2};
    W.linear = {0.0, 0.0, -2.0 * F12, 0.0, 0.0};
    W.square = {1.0 + tau, 1.0, 0.0, tau * r * r - r, 1.0};
    return W;
}

double transverse_ratio(const TransverseEnhancement& tem, double Q2) {
    return 1.0 + tem.A * Q2 * std::exp(-Q2 / tem.B);
}

namespace {

// The isovector Dirac and Pauli form factors with G_M^V -> G_M^V sqrt(R_T)
// (Bodek, Budd, Christy 2011): G_M = F1 + F2 and G_E = F1 - tau F2 give
//   F1 = (G_E + tau G_M sqrt(R_T))/(1 + tau),  F2 = (G_M sqrt(R_T) - G_E)/(1 + tau).
Elastic::VectorFormFactors enhanced(const Elastic::VectorFormFactors& v, double tau, double R_T) {
    // G_E is left unscaled, so R_T = 1 gives back the original F1 and F2.
    const double G_M = (v.F1 + v.F2) * std::sqrt(R_T), G_E = v.F1 - tau * v.F2;
    Elastic::VectorFormFactors out = v;
    out.F1 = (G_E + tau * G_M) / (1.0 + tau);
    out.F2 = (G_M - G_E) / (1.0 + tau);
    return out;
}

}  // namespace

Responses FermiGas::nucleon_responses(double Q2) const {
    if (!par.tem.on()) return responses(*model, Q2);
    const double q2 = -Q2;
    const double tau = Q2 / (4.0 * M_tensor * M_tensor);
    const Elastic::VectorFormFactors v = enhanced(model->vector_form_factors(q2), tau, transverse_ratio(par.tem, Q2));
    const double FA = model->F_A(q2);
    // Only the vector form factors are enhanced; this axial part must stay in step with
    // responses() and nucleon_responses_in_F_A().
    return responses(v.F1, v.F2, -FA, -model->F_P_from(q2, FA), tau);
}

ResponsesInFA FermiGas::nucleon_responses_in_F_A(double Q2) const {
    if (!par.tem.on()) return responses_in_F_A(*model, Q2);
    const double q2 = -Q2;
    const double tau = Q2 / (4.0 * M_tensor * M_tensor);
    const Elastic::VectorFormFactors v = enhanced(model->vector_form_factors(q2), tau, transverse_ratio(par.tem, Q2));
    return responses_in_F_A(v, tau, model->F_P_from(q2, 1.0));
}

// Metric (+,-,-,-), so q.q = -Q2 for a spacelike transfer.
double dot(const FourVector& a, const FourVector& b) { return a.t * b.t - a.x * b.x - a.y * b.y - a.z * b.z; }

// FermiGas::coefficients() holds the azimuthal average of these same five terms, so a change here
// must be made there and in coefficients_in_x() too. P may be off shell, because P.P is computed
// from P rather than set to M^2.
double contraction(const FourVector& P, const FourVector& k, const FourVector& kp, const Responses& W, double M,
                   int eta) {
    const FourVector q{k.t - kp.t, k.x - kp.x, k.y - kp.y, k.z - kp.z};
    const double kkp = dot(k, kp);
    const double Pk = dot(P, k), Pkp = dot(P, kp), Pq = dot(P, q), PP = dot(P, P);
    const double qk = dot(q, k), qkp = dot(q, kp), qq = dot(q, q);
    const double M2t = M * M;
    return 2.0 * kkp * W.W1 + (2.0 * Pk * Pkp - PP * kkp) * W.W2 / M2t + eta * (Pk * qkp - qk * Pkp) * W.W3 / M2t +
           (2.0 * qk * qkp - qq * kkp) * W.W4 / M2t + (Pk * qkp + qk * Pkp - Pq * kkp) * W.W5 / M2t;
}

}  // namespace rfg
