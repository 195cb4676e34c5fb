"""The example script runs against the package and writes its figure."""

import os
import subprocess
import sys

import pytest


def test_cross_sections_example_writes_a_png(tmp_path):
    pytest.importorskip("matplotlib")
    script = os.path.join(os.environ["QEKIT_SOURCE_DIR"], "examples", "python", "cross_sections.py")
    output = tmp_path / "figure.png"
    run = subprocess.run([sys.executable, script, str(output)], cwd=tmp_path, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert output.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert output.stat().st_size > 20_000  # panels of curves and points, not an empty frame
