"""Writes the values the model gave by default before the modern default model
(qekit.Model() with no arguments, and qekit.fit with no model keywords), which
preset="original" must reproduce bit for bit.  Run once, at the commit before
the default changed:
    PYTHONPATH=build/dev/python /usr/bin/python3 tests/python/record_original.py
"""
import json
import pathlib

import numpy as np
import qekit

energies = [0.1, 0.5, 1.0, 3.0, 20.0]
q2 = [0.0, 0.1, 0.5, 1.0]
m = qekit.Model()
record = {
    "repr": repr(m),
    "sigma": [float(x) for x in np.atleast_1d(m.sigma(energies))],
    "dsigma_dq2_1GeV": [float(x) for x in np.atleast_1d(m.dsigma_dq2(q2, 1.0))],
    "sigma_antineutrino": [float(x) for x in np.atleast_1d(qekit.Model(antineutrino=True).sigma(energies))],
    "fit_anl_bnl_m_A": [float(qekit.fit(["anl1982", "bnl1981"], free=("m_A",)).parameters[0].value), float(qekit.fit(["anl1982", "bnl1981"], free=("m_A",)).chi2)],
}
path = pathlib.Path(__file__).with_name("original_model_record.json")
path.write_text(json.dumps(record, indent=1) + "\n")
print(path)
