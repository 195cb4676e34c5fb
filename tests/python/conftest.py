"""Shared helpers of the Python module's tests: the C++ reference program,
qe_tables, and bit-for-bit comparison."""

import os
import signal
import subprocess

import numpy as np
import pytest

import qekit

REFERENCE = os.environ.get("QEKIT_REFERENCE")
QE_TABLES = os.environ.get("QE_TABLES")

# Configurations covering every parametrization name, both helicities, the
# lepton given by name and by mass, and every numeric option.  Each is
# changed from the preset "original" (the testkit configuration, the first
# one) unless it names its preset; the last is the default preset as it is.
CONFIGS = [
    {},
    dict(nuclear="Gatto", gep="Zorv_CS", gen="Galster", gmp="Zorv_CS", gmn="Kubon",
         m_A=1.2, g_A=-1.27, lepton="mu", antineutrino=True, g_P=0.5),
    dict(nuclear="one", gep="dipole", gen="Krutov", gmp="dipole", gmn="dipole", m_A=0.99, lepton="tau"),
    dict(gep="Zorv_CS_HallA", gen="Zorv", gmp="Zorv_CS_HallA", gmn="Zorv", m_l=0.2, antineutrino=True),
    dict(gep="BBBA05", gen="BBBA05", gmp="BBBA05", gmn="BBBA05", axial="zexp_deuterium", V_ud=0.97373,
         lepton="mu"),
    dict(nuclear="one", gep="Kelly", gen="Kelly", gmp="Kelly", gmn="Kelly", axial="zexp_hydrogen", g_A=-1.2754,
         antineutrino=True, lepton="e"),
    dict(gep="Ye2018", gen="Ye2018", gmp="Ye2018", gmn="Ye2018", axial="zexp_deuterium", g_A=-1.2723, lepton="mu"),
    dict(preset="modern"),
]
CONFIG_IDS = ["testkit", "Gatto-mu-antinu", "dipole-tau", "HallA-ml0.2-antinu", "BBBA05-zexpD-Vud-mu",
              "Kelly-zexpH-e-antinu", "Ye2018-zexpD-mu", "modern"]
# The configurations whose axial form factor has a band (a z expansion).
BAND_CONFIGS = [(c, i) for c, i in zip(CONFIGS, CONFIG_IDS) if c.get("axial", "dipole") != "dipole"]


def with_preset(config):
    """The configuration with its preset first: "original" unless it names one."""
    return {"preset": config.get("preset", "original"), **config}


def reference_args(config):
    """python_reference's key=value arguments for Model(**config)."""
    args = []
    for key, value in with_preset(config).items():
        if key == "antineutrino":
            value = "1" if value else "0"
        elif isinstance(value, float):
            value = repr(value)  # reads back as the same double
        args.append(f"{key}={value}")
    return args


def reference(config, mode, *extra, lines=()):
    """Rows of python_reference's output as a 2-d float array."""
    if not REFERENCE:
        pytest.skip("QEKIT_REFERENCE is not set (run the tests through ctest)")
    stdin = "".join(" ".join(repr(float(v)) for v in line) + "\n" for line in lines)
    out = subprocess.run([REFERENCE, *reference_args(config), mode, *map(str, extra)], input=stdin,
                         capture_output=True, text=True, check=True).stdout
    return np.array([[float(x) for x in row.split()] for row in out.splitlines()])


def qe_tables(*args, cwd=None):
    """stdout of a successful qe_tables run."""
    if not QE_TABLES:
        pytest.skip("QE_TABLES is not set (run the tests through ctest)")
    return subprocess.run([QE_TABLES, *args], cwd=cwd, capture_output=True, text=True, check=True).stdout


def qe_tables_message(*args, status=2):
    """The one-line message of a qe_tables run that fails with status (2: a
    usage error), without its program prefix and help hint."""
    if not QE_TABLES:
        pytest.skip("QE_TABLES is not set (run the tests through ctest)")
    run = subprocess.run([QE_TABLES, *args], capture_output=True, text=True)
    assert run.returncode == status, run.stderr
    message = run.stderr.strip()
    assert message.startswith("qe_tables: "), message
    message = message[len("qe_tables: "):]
    hint = " (see qe_tables --help)"
    return message[: -len(hint)] if message.endswith(hint) else message


def assert_same_bits(actual, expected):
    """Equal as IEEE doubles, bit for bit (so 0.0 differs from -0.0)."""
    actual = np.asarray(actual, dtype=np.float64)
    expected = np.asarray(expected, dtype=np.float64)
    assert actual.shape == expected.shape
    different = actual.view(np.uint64) != expected.view(np.uint64)
    assert not different.any(), (
        f"{different.sum()} of {different.size} differ; first: "
        f"{actual[different][:3]!r} vs {expected[different][:3]!r}")


@pytest.fixture(params=CONFIGS, ids=CONFIG_IDS)
def config(request):
    return request.param


@pytest.fixture
def model(config):
    return qekit.Model(**with_preset(config))


@pytest.fixture
def ctrl_c():
    """Python's own Ctrl-C handler (KeyboardInterrupt) while the test runs: a
    process started with SIGINT ignored (an asynchronous command of a shell
    without job control, nohup) has none, and a SIGINT would be lost."""
    before = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, before)
