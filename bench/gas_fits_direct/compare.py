"""Runs each recorded direct fit's command again (the fit as qe_tables makes it
now) and prints, for every fitted parameter, the shift from the recorded value
in units of its recorded error (the profile's mean error; the Hessian's where
the profile has none), the chi2 of both and the time of the new fit.

Usage: /usr/bin/python3 bench/gas_fits_direct/compare.py BUILD/bin/qe_tables [THREADS]
"""
import json
import os
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
program = sys.argv[1]
threads = sys.argv[2] if len(sys.argv) > 2 else "1"
worst = 0.0
for n in sorted(f[:-5] for f in os.listdir(here) if f.endswith(".json")):
    with open(os.path.join(here, n + ".txt")) as f:
        command = f.readline().split(": qe_tables ", 1)[1].split()
    with open(os.path.join(here, n + ".json")) as f:
        recorded = json.load(f)
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "fit.json")
        start = time.perf_counter()
        cpu = os.times()
        subprocess.run([program, "--quiet", *command, "--threads", threads, "--json", out], check=True,
                       stdout=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        used = os.times()
        with open(out) as f:
            now = json.load(f)
    cpu_s = (used.children_user - cpu.children_user) + (used.children_system - cpu.children_system)
    shifts = []
    for name, p in recorded["parameters"].items():
        error = p["error"] if p["error"] is not None else p["error_hessian"]
        shift = abs(now["parameters"][name]["value"] - p["value"]) / error
        worst = max(worst, shift)
        shifts.append(f"{name} {p['value']:.6g} -> {now['parameters'][name]['value']:.6g} ({shift:.4f} sigma)")
    print(f"{n}: qe_tables {' '.join(command)}: " + "; ".join(shifts) +
          f"; chi2 {recorded['chi2']:.6g} -> {now['chi2']:.6g}; {cpu_s:.1f} s CPU, {wall:.1f} s wall on {threads} thread(s)")
print(f"largest shift: {worst:.4f} of an error (the requirement: 0.05)")
