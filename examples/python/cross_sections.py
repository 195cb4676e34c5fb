"""qekit from Python: sigma(E) of CCQE neutrino scattering for several axial
masses, and the proton form-factor ratio mu_p G_E^p/G_M^p of each
parametrization against the polarization-transfer measurements.

    PYTHONPATH=build/dev/python python3 examples/python/cross_sections.py [out.png]

Writes one figure with two panels (default: qekit_cross_sections.png).
"""

import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt
import numpy as np

import qekit


def sigma_panel(ax):
    energies = np.geomspace(0.1, 100.0, 120)  # GeV
    for m_A in (0.9, 1.05, 1.2, 1.35):  # GeV
        model = qekit.Model(m_A=m_A, lepton="mu")
        ax.plot(energies, model.sigma(energies), label=f"$m_A$ = {m_A} GeV")
    ax.set_xscale("log")
    ax.set_xlabel(r"$E_\nu$ [GeV]")
    ax.set_ylabel(r"$\sigma(\nu_\mu n \to \mu^- p)$ [$10^{-38}$ cm$^2$]")
    ax.set_title("CCQE cross-section, SinghD nuclear correction")
    ax.legend(loc="lower right")


def ratio_panel(ax):
    Q2 = np.linspace(0.0, 10.0, 201)  # GeV^2
    # dipole and Olsson share one shape for G_E^p and G_M^p: both give 1.
    for name, style in (("dipole", "-"), ("Olsson", ":"), ("Zorv_CS", "-"), ("Zorv_CS_HallA", "-")):
        ff = qekit.Model(gep=name, gmp=name).form_factors(Q2)
        ax.plot(Q2, ff["muGEp_over_GMp"], style, lw=2, label=name)
    data = qekit.read_ratio_data()  # the example measurements shipped with qekit
    for experiment in data.experiments:
        ax.errorbar(experiment.Q2, experiment.value, yerr=experiment.error, fmt="o", ms=3, capsize=2,
                    label=experiment.name.split(", Phys")[0])
    ax.set_xlabel(r"$Q^2$ [GeV$^2$]")
    ax.set_ylabel(r"$\mu_p G_E^p / G_M^p$")
    ax.set_title("Proton form-factor ratio")
    ax.legend(fontsize=7, loc="lower left")


def main(output):
    fig, (left, right) = plt.subplots(1, 2, figsize=(13, 5), constrained_layout=True)
    sigma_panel(left)
    ratio_panel(right)
    fig.savefig(output, dpi=110)
    print(f"wrote {output}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "qekit_cross_sections.png")
