"""The Python module's answers to a set of calls covering its API: models of
every kind, every array function, every kind of fit and the refusals.
test_outputs.py compares the module with this record value for value and
message for message; a change of a result is made on purpose and recorded
anew (from the project root, with the module built in build/dev):
    PYTHONPATH=build/dev/python /usr/bin/python3 tests/python/record_outputs.py
"""
import dataclasses
import json
import pathlib

import numpy as np
import qekit


def plain(x):
    """Numbers, arrays, dataclasses and dicts as JSON values."""
    if dataclasses.is_dataclass(x):
        return {f.name: plain(getattr(x, f.name)) for f in dataclasses.fields(x)}
    if isinstance(x, dict):
        return {str(k): plain(v) for k, v in x.items()}
    if isinstance(x, (list, tuple)):
        return [plain(v) for v in x]
    if isinstance(x, np.ndarray):
        return plain(x.tolist())
    if isinstance(x, (np.floating, float)):
        return repr(float(x))  # text: NaN and infinities too, exactly
    if isinstance(x, (np.integer,)):
        return int(x)
    return x


def outcome(call):
    """The value of call(), or the kind and message of what it raised."""
    try:
        return {"value": plain(call())}
    except Exception as e:  # noqa: BLE001 - the record keeps every refusal
        return {"raised": type(e).__name__, "message": str(e)}


def calls():
    rfg = qekit.Model(nuclear="rfg", p_F=0.23, E_B=0.03, kappa=1.005)
    zexp = qekit.Model(axial="zexp", kmax=6, zexp_a=[2.2, -0.5])
    original = qekit.Model(preset="original")
    e = np.array([0.3, 1.0, 4.0])
    q2 = np.array([0.05, 0.3, 0.9])
    return {
        "repr": lambda: [repr(qekit.Model()), repr(rfg), repr(zexp), repr(original)],
        "describe": lambda: [qekit.Model().describe(), rfg.describe()],
        "sigma": lambda: qekit.Model().sigma(e),
        "sigma_band": lambda: qekit.Model(axial="zexp_hydrogen2025").sigma(e, band=True),
        "sigma_original": lambda: original.sigma(e),
        "sigma_antineutrino_e": lambda: qekit.Model(antineutrino=True, lepton="e").sigma(e),
        "sigma_rfg": lambda: rfg.sigma(e),
        "dsigma_dq2": lambda: qekit.Model(m_A=1.1).dsigma_dq2(q2, 1.5),
        "dsigma_dq2_band": lambda: qekit.Model(axial="zexp_deuterium").dsigma_dq2(q2, 1.0, band=True),
        "dsigma_dq2_zexp": lambda: zexp.dsigma_dq2(q2, 2.0),
        "dsigma_dq2_rfg": lambda: rfg.dsigma_dq2(q2, 0.9),
        "dsigma_dq2qe_rfg": lambda: rfg.dsigma_dq2qe(q2, 0.9),
        "form_factors": lambda: qekit.Model(gep="Kelly", gmn="BBBA05").form_factors(q2),
        "form_factors_band": lambda: qekit.Model(axial="zexp_lattice2026").form_factors(q2, band=True),
        "q2_range": lambda: qekit.Model().q2_range(e),
        "threshold": lambda: [qekit.Model().threshold, rfg.threshold],
        "d2sigma_rfg": lambda: qekit.d2sigma_dtdcos(rfg, np.array([0.3, 0.6]), np.array([0.8, 0.9]), e_nu=1.0),
        "d2sigma_rfg_flux": lambda: qekit.d2sigma_dtdcos(rfg, 0.5, 0.85, flux="miniboone2010", rtol=1e-4),
        "dsigma_dt_free": lambda: qekit.dsigma_dt(qekit.Model(), np.array([0.2, 0.5, 0.8]), e_nu=1.0),
        "dsigma_dcos_free": lambda: qekit.dsigma_dcos(qekit.Model(), np.array([0.5, 0.9]), e_nu=1.0),
        "dsigma_dt_rfg": lambda: qekit.dsigma_dt(rfg, np.array([0.3, 0.6]), e_nu=1.0),
        "datasets": lambda: [dataclasses.asdict(d) if dataclasses.is_dataclass(d) else d for d in qekit.datasets()],
        "load_dataset": lambda: qekit.load_dataset("bnl1981", q2max=1.0),
        "ratio_data": lambda: qekit.read_ratio_data(),
        "fit_m_A": lambda: qekit.fit(["anl1982", "bnl1981"], free=("m_A",)),
        "fit_m_A_norm": lambda: qekit.fit(["minerva2023"], free=("m_A", "norm")),
        "fit_zexp": lambda: qekit.fit(["anl1982", "bnl1981", "fnal1983"], free=("a1", "a2", "a3", "a4"),
                                      model=qekit.Model(axial="zexp", zexp_a=[2.3, -0.6, -3.8, 2.3]), q2max=1.0, errors="hessian"),
        "fit_zexp_prior": lambda: qekit.fit(["anl1982", "lattice2026"], free=("a1", "a2"),
                                            model=qekit.Model(axial="zexp", zexp_a=[2.3, -0.6, -3.8, 2.3]), prior_width=2.0, prior_scale="a0"),
        "fit_lattice_m_A": lambda: qekit.fit(["lattice2026", "bnl1981"], free=("m_A",)),
        "fit_rfg": lambda: qekit.fit(["miniboone2010"], free=("m_A",), nuclear="rfg"),
        "fit_rfg_E_B": lambda: qekit.fit(["miniboone2010"], free=("E_B",), model=qekit.Model(nuclear="rfg"),
                                         q2max=0.2, rtol=1e-3, errors="hessian"),
        "fit_cells": lambda: qekit.fit(["miniboone2010_2d"], free=("m_A",), model=qekit.Model(nuclear="rfg", kappa=1.007),
                                       errors="hessian"),
        "refuse_free": lambda: qekit.fit(["anl1982"], free=("kappa",)),
        "refuse_rfg_anl": lambda: qekit.fit(["anl1982"], nuclear="rfg"),
        "refuse_lepton": lambda: qekit.fit(["anl1982"], model=qekit.Model(lepton="tau")),
        "refuse_prior": lambda: qekit.fit(["anl1982"], prior_width=1.0),
        "refuse_twice": lambda: qekit.fit(["anl1982", "anl1982"]),
        "refuse_cells_q2": lambda: qekit.fit(["anl1982", "miniboone2010_2d"]),
        "refuse_model_pf": lambda: qekit.Model(p_F=0.2),
        "refuse_model_ma": lambda: qekit.Model(m_A=-1.0),
        "refuse_model_gep": lambda: qekit.Model(gep="nope"),
        "refuse_model_zexp": lambda: qekit.Model(kmax=7),
        "refuse_model_lepton_ml": lambda: qekit.Model(lepton="e", m_l=0.1),
        "refuse_model_preset": lambda: qekit.Model(preset="newest"),
        "refuse_sigma_e": lambda: qekit.Model().sigma(-1.0),
        "refuse_rfg_e": lambda: rfg.sigma(200.0),
    }


ROOT = str(pathlib.Path(__file__).resolve().parents[2])
# Where the module finds its data: the checkout, or inside an installed package.
DATA = qekit.find_data("examples/ratio_p.dat")[: -len("examples/ratio_p.dat")].rstrip("/")


def portable(x):
    """The record with the data's folder as @DATA@ and the checkout's path as @SOURCE@."""
    if isinstance(x, dict):
        return {k: portable(v) for k, v in x.items()}
    if isinstance(x, list):
        return [portable(v) for v in x]
    return x.replace(DATA, "@DATA@").replace(ROOT, "@SOURCE@") if isinstance(x, str) else x


def record():
    return {name: portable(outcome(call)) for name, call in calls().items()}


if __name__ == "__main__":
    path = pathlib.Path(__file__).with_name("outputs_record.json")
    path.write_text(json.dumps(record(), indent=1, sort_keys=True) + "\n")
    print(path)
