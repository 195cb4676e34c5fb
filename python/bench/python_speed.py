"""Speed of the Python module against the C++ it wraps, as two ratios
(Python time / C++ time; 1 is parity, the goal is at most 1.2), and the
time of one call on numbers:

  1. Model().dsigma_dq2 over 10^6 points from Python, on one thread, against
     the same loop in C++ (dsigma_loop, built beside the module);
  2. Model().sigma over 1000 energies (log grid 0.1 to 100 GeV, adaptive,
     one thread per core) against `qe_tables sigma --points 1000` on the same
     grid, run as the program (its start-up and output included);
  3. Model().dsigma_dq2(0.5, 1.0), numbers in and a number out, by timeit:
     its time against the per-point time of the array call of 1. and against
     the budget of 2 us a call; the other functions of points on numbers
     are timed too, for information.

    PYTHONPATH=build/release/python python3 python/bench/python_speed.py build/release

Each time is the best of several runs.  The default-threads dsigma_dq2
ratio is printed too, for information, and form_factors over the same 10^6
Q2 on one thread against dsigma_dq2 (it evaluates nine quantities a point,
each Sachs form factor three times).
"""

import os
import subprocess
import sys
import time
import timeit

import numpy as np

import qekit

REPEATS = 7
SCALAR_BUDGET = 2e-6  # s, one call on numbers


def best_time(f, repeats=REPEATS):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - start)
    return best


def call_time(f, calls=20000):
    """Best time of one call of f, of REPEATS runs of `calls` calls."""
    return min(timeit.repeat(f, number=calls, repeat=REPEATS)) / calls


def main(build):
    loop = os.path.join(build, "python", "bench", "dsigma_loop")
    qe_tables = os.path.join(build, "bin", "qe_tables")
    model = qekit.Model()
    n = 1_000_000

    # 1. dsigma_dq2: the points of dsigma_loop.
    f = np.arange(n) / (n - 1)
    Q2, e_nu = 2.0 * f, 0.5 + 9.5 * f  # q2 = -Q2 from 0 to -2 GeV^2
    # C++ and Python runs alternate, so that a change in the machine's load
    # meets both alike.
    cpp_seconds, python_one = float("inf"), float("inf")
    for _ in range(REPEATS):
        seconds, cpp_sum = subprocess.run([loop, str(n), "1"], capture_output=True, text=True,
                                          check=True).stdout.split()
        cpp_seconds = min(cpp_seconds, float(seconds))
        python_one = min(python_one, best_time(lambda: model.dsigma_dq2(Q2, e_nu, threads=1), repeats=1))
    python_all = best_time(lambda: model.dsigma_dq2(Q2, e_nu))
    form_factors = best_time(lambda: model.form_factors(Q2, threads=1))
    values = model.dsigma_dq2(Q2, e_nu, threads=1)
    # The loop's points outside the range hold the model's 1e-15, the
    # module's 0: far below the tolerance of the comparison.
    if abs(values.sum() / float(cpp_sum) - 1.0) > 1e-12:
        raise SystemExit("dsigma_loop and the module computed different points")

    # 2. sigma on qe_tables' default grid of 1000 energies.
    grid = np.geomspace(0.1, 100.0, 1000)
    args = [qe_tables, "sigma", "--points", "1000", "--emin", "0.1", "--emax", "100"]
    program, python_sigma = float("inf"), float("inf")
    for _ in range(REPEATS):
        program = min(program, best_time(lambda: subprocess.run(args, stdout=subprocess.DEVNULL, check=True), 1))
        python_sigma = min(python_sigma, best_time(lambda: model.sigma(grid), 1))

    # 3. One call on numbers.
    scalar = call_time(lambda: model.dsigma_dq2(0.5, 1.0))
    rfg = qekit.Model(nuclear="rfg")
    # Each function of points on numbers, and on 1000 copies of the same
    # point on one thread (its per-point time).
    k = 1000
    Q2s, e_nus, T, cos = np.full(k, 0.5), np.full(k, 1.0), np.full(k, 0.5), np.full(k, 0.8)
    others = {
        "dsigma_dq2(0.5, 1.0, threads=1)": (lambda: model.dsigma_dq2(0.5, 1.0, threads=1),
                                            lambda: model.dsigma_dq2(Q2s, e_nus, threads=1)),
        "dsigma_dq2([0.5], [1.0])": (lambda: model.dsigma_dq2([0.5], [1.0]),
                                     lambda: model.dsigma_dq2(Q2s, e_nus, threads=1)),
        "form_factors(0.5)": (lambda: model.form_factors(0.5), lambda: model.form_factors(Q2s, threads=1)),
        "q2_range(1.0)": (lambda: model.q2_range(1.0), lambda: model.q2_range(e_nus, threads=1)),
        "sigma(1.0)": (lambda: model.sigma(1.0), lambda: model.sigma(e_nus, threads=1)),
        "rfg dsigma_dq2(0.5, 1.0)": (lambda: rfg.dsigma_dq2(0.5, 1.0), lambda: rfg.dsigma_dq2(Q2s, e_nus, threads=1)),
        "rfg dsigma_dq2qe(0.5, 1.0)": (lambda: rfg.dsigma_dq2qe(0.5, 1.0),
                                       lambda: rfg.dsigma_dq2qe(Q2s, e_nus, threads=1)),
        "d2sigma_dtdcos(rfg, 0.5, 0.8, e_nu=1.0)": (lambda: qekit.d2sigma_dtdcos(rfg, 0.5, 0.8, e_nu=1.0),
                                                    lambda: qekit.d2sigma_dtdcos(rfg, T, 0.8, e_nu=1.0, threads=1)),
        "dsigma_dt(rfg, 0.5, e_nu=1.0)": (lambda: qekit.dsigma_dt(rfg, 0.5, e_nu=1.0),
                                          lambda: qekit.dsigma_dt(rfg, T, e_nu=1.0, threads=1)),
        "dsigma_dcos(rfg, 0.8, e_nu=1.0)": (lambda: qekit.dsigma_dcos(rfg, 0.8, e_nu=1.0),
                                            lambda: qekit.dsigma_dcos(rfg, cos, e_nu=1.0, threads=1)),
    }
    other_times = {name: (call_time(one, 2000), call_time(many, 3) / k) for name, (one, many) in others.items()}

    print(f"dsigma_dq2, {n} points, 1 thread: Python {python_one * 1e3:.1f} ms, C++ loop {cpp_seconds * 1e3:.1f} ms")
    print(f"  ratio Python/C++ = {python_one / cpp_seconds:.3f} (goal <= 1.2)")
    print(f"  with every core: Python {python_all * 1e3:.1f} ms, ratio {python_all / cpp_seconds:.3f}")
    print(f"form_factors, {n} points, 1 thread: {form_factors * 1e3:.1f} ms, "
          f"ratio to dsigma_dq2 = {form_factors / python_one:.2f}")
    print(f"sigma, 1000 energies, adaptive: Python {python_sigma * 1e3:.1f} ms, qe_tables sigma {program * 1e3:.1f} ms")
    print(f"  ratio Python/qe_tables = {python_sigma / program:.3f} (goal <= 1.2)")
    per_point = python_one / n
    print(f"dsigma_dq2(0.5, 1.0), one call on numbers: {scalar * 1e6:.2f} us, "
          f"{scalar / per_point:.1f} times the per-point time of the array call ({per_point * 1e6:.3f} us), "
          f"{scalar / SCALAR_BUDGET:.2f} of the budget of {SCALAR_BUDGET * 1e6:.0f} us")
    for name, (seconds, point) in other_times.items():
        print(f"  {name}: {seconds * 1e6:.2f} us, {seconds / point:.1f} times its per-point time "
              f"({point * 1e6:.3f} us), {seconds / SCALAR_BUDGET:.2f} of the budget")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "release"))
