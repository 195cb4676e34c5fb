#!/usr/bin/env python3
"""Derive the lattice2026 pseudo-data: F_A/g_A of the lattice-QCD average of
A. S. Meyer, arXiv:2601.02676 (2026) at Q2 = 0.25 and 1 GeV^2 with the
covariance C = J C_a J^T propagated from the free coefficients a_1, a_2.

Plain Python (no project code): z expansion with k_max = 6, t_cut = 9 x 0.134^2,
t0 = -0.5 GeV^2, the dependent a_0, a_3..a_6 from F_A(0) = g_A and the four
sum rules sum_k k^n a_k = 0 (n = 0..3), solved by Gaussian elimination.
Prints the data file to standard output.
"""
import math

T_CUT = 9 * 0.134**2  # GeV^2
T0 = -0.5  # GeV^2
G_A = 1.2754
A1, A2 = -1.70104640, 0.26324902
COV = [[0.00175929, -0.00294651], [-0.00294651, 0.00807158]]
POINTS = [0.25, 1.0]  # GeV^2


def z(q2):
    a, b = math.sqrt(T_CUT + q2), math.sqrt(T_CUT - T0)
    return (a - b) / (a + b)


def solve(m, r):
    n = len(r)
    m = [row[:] + [r[i]] for i, row in enumerate(m)]
    for c in range(n):
        p = max(range(c, n), key=lambda i: abs(m[i][c]))
        m[c], m[p] = m[p], m[c]
        for i in range(n):
            if i != c:
                f = m[i][c] / m[c][c]
                m[i] = [x - f * y for x, y in zip(m[i], m[c])]
    return [m[i][n] / m[i][i] for i in range(n)]


def coefficients(a1, a2, g_a):
    dep = [0, 3, 4, 5, 6]
    z0 = z(0.0)
    rows = [[z0**k for k in dep]] + [[k**n for k in dep] for n in range(4)]
    rhs = [g_a - a1 * z0 - a2 * z0**2] + [-(a1 * 1**n + a2 * 2**n) for n in range(4)]
    x = solve(rows, rhs)
    a = [0.0] * 7
    a[1], a[2] = a1, a2
    for k, v in zip(dep, x):
        a[k] = v
    return a


def ratio(a1, a2, q2):
    a = coefficients(a1, a2, G_A)
    return sum(c * z(q2) ** k for k, c in enumerate(a)) / G_A


values = [ratio(A1, A2, q) for q in POINTS]
# F_A/g_A is linear in a_1, a_2 at fixed g_A: unit differences are exact.
J = [[ratio(A1 + 1, A2, q) - ratio(A1, A2, q), ratio(A1, A2 + 1, q) - ratio(A1, A2, q)] for q in POINTS]
C = [[sum(J[i][k] * COV[k][l] * J[j][l] for k in range(2) for l in range(2)) for j in range(2)] for i in range(2)]
for q, v, row in zip(POINTS, values, C):
    print(f"{q:.2f} {v:.8f} {row[0]:.6e} {row[1]:.6e}")
