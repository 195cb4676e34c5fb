"""qekit from Python: sigma(E) of CCQE neutrino scattering for several axial
masses, dsigma/dQ2 at one energy over its allowed range of Q2, sigma(E) for
the axial form factors with the 1-sigma bands of the z expansions, and the
proton form-factor ratio mu_p G_E^p/G_M^p of each parametrization against the
polarization-transfer measurements.

    PYTHONPATH=build/dev/python /usr/bin/python3 examples/python/cross_sections.py [out.png]

(/usr/bin/python3: Debian's interpreter, with numpy and matplotlib; or the
python of a virtual environment the module was installed into with pip.)

Writes one figure with four panels (default: qekit_cross_sections.png).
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
        model = qekit.Model(m_A=m_A)  # the default model otherwise
        ax.plot(energies, model.sigma(energies), label=f"$m_A$ = {m_A} GeV")
    ax.set_xscale("log")
    ax.set_xlabel(r"$E_\nu$ [GeV]")
    ax.set_ylabel(r"$\sigma(\nu_\mu n \to \mu^- p)$ [$10^{-38}$ cm$^2$]")
    ax.set_title("Free nucleon, default model (Ye2018, $G_F^2|V_{ud}|^2$)")
    ax.legend(loc="lower right")


def dsigma_panel(ax):
    e_nu = 1.0  # GeV
    for m_A in (0.9, 1.05, 1.2, 1.35):  # GeV
        model = qekit.Model(m_A=m_A)
        Q2_min, Q2_max = model.q2_range(e_nu)  # GeV^2, Q2 = -q2 >= 0
        Q2 = np.linspace(Q2_min, Q2_max, 200)
        ax.plot(Q2, model.dsigma_dq2(Q2, e_nu), label=f"$m_A$ = {m_A} GeV")
    ax.set_xlabel(r"$Q^2$ [GeV$^2$]")
    ax.set_ylabel(r"$d\sigma/dQ^2$ [$10^{-38}$ cm$^2$/GeV$^2$]")
    ax.set_title(rf"$E_\nu$ = {e_nu} GeV, over the allowed range of $Q^2$")
    ax.legend(loc="upper right")


def axial_panel(ax):
    energies = np.geomspace(0.1, 100.0, 120)  # GeV
    # The free-nucleon cross-section: no nuclear correction, |V_ud| of PDG 2024.
    common = dict(nuclear="one", gep="BBBA05", gen="BBBA05", gmp="BBBA05", gmn="BBBA05", V_ud=0.97373, lepton="mu")
    for axial, label in (("dipole", "dipole, $m_A$ = 1.026 GeV"), ("zexp_deuterium", "z expansion, deuterium"),
                         ("zexp_hydrogen", "z expansion, hydrogen")):
        model = qekit.Model(axial=axial, **common)
        if axial == "dipole":
            ax.plot(energies, model.sigma(energies), "k--", label=label)
            continue
        sigma, error = model.sigma(energies, band=True)
        line, = ax.plot(energies, sigma, label=label + r" ($\pm1\sigma$)")
        ax.fill_between(energies, sigma - error, sigma + error, color=line.get_color(), alpha=0.3)
    ax.set_xscale("log")
    ax.set_xlabel(r"$E_\nu$ [GeV]")
    ax.set_ylabel(r"$\sigma(\nu_\mu n \to \mu^- p)$ [$10^{-38}$ cm$^2$]")
    ax.set_title("Free nucleon, BBBA05 vector form factors")
    ax.legend(loc="lower right")


def ratio_panel(ax):
    Q2 = np.linspace(0.0, 10.0, 201)  # GeV^2
    # dipole and Olsson share one shape for G_E^p and G_M^p: both give 1.
    for name, style in (("dipole", "-"), ("Olsson", ":"), ("Zorv_CS", "-"), ("Zorv_CS_HallA", "-"),
                        ("BBBA05", "-"), ("Kelly", "--")):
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
    fig, ((sigma, dsigma), (axial, ratio)) = plt.subplots(2, 2, figsize=(13, 10), constrained_layout=True)
    sigma_panel(sigma)
    dsigma_panel(dsigma)
    axial_panel(axial)
    ratio_panel(ratio)
    fig.savefig(output, dpi=110)
    print(f"wrote {output}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "qekit_cross_sections.png")
