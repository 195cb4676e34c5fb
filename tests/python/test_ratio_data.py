"""The ratio data reader: experiments as name and arrays, results that are
one call away from a DataFrame, and qe_tables' messages for bad files."""

import io
import os
import re
import warnings

import numpy as np
import pandas as pd
import pytest

import qekit
from conftest import qe_tables, qe_tables_message

DATA = """Two proton ratio blocks and one of another quantity.!
DATA!muGEp/GMp!First, A et al. (2001)
 3
0.5 0.98 0.02
1.5 0.81 0.04
2.5 0.66 0.05
DATA!muGEn/GMn!Neutron, C et al. (2003)
 1
1.0 0.4 0.1
DATA!muGEp/GMp!Second, B et al. (2002)
 2
4.0 0.45 0.06 5.5 0.30
0.09
"""
PLOT = "Second, B et al. (2002)\nAbsent, D et al. (2004)\nFirst, A et al. (2001)\n"


@pytest.fixture
def files(tmp_path):
    data, plot = tmp_path / "ratio.dat", tmp_path / "plot.txt"
    data.write_text(DATA)
    plot.write_text(PLOT)
    return str(data), str(plot)


def test_experiments_in_plot_list_order_with_their_points(files):
    with pytest.warns(UserWarning, match="names 'Absent, D et al. \\(2004\\)'"):
        data = qekit.read_ratio_data(*files)
    assert [e.name for e in data.experiments] == ["Second, B et al. (2002)", "First, A et al. (2001)"]
    second, first = data.experiments
    np.testing.assert_array_equal(first.Q2, [0.5, 1.5, 2.5])
    np.testing.assert_array_equal(first.value, [0.98, 0.81, 0.66])
    np.testing.assert_array_equal(first.error, [0.02, 0.04, 0.05])
    np.testing.assert_array_equal(second.Q2, [4.0, 5.5])
    np.testing.assert_array_equal(second.error, [0.06, 0.09])
    assert data.not_found == ["Absent, D et al. (2004)"]
    assert (data.blocks, data.entries, data.label) == (2, 3, "muGEp/GMp")
    assert data["First, A et al. (2001)"] is first


def test_one_call_makes_a_dataframe(files):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        data = qekit.read_ratio_data(*files)
    frame = pd.DataFrame(data.records())
    assert list(frame.columns) == ["experiment", "Q2", "value", "error"]
    assert frame.groupby("experiment", sort=False).size().to_dict() == {
        "Second, B et al. (2002)": 2, "First, A et al. (2001)": 3}
    assert frame["value"].tolist() == [0.45, 0.30, 0.98, 0.81, 0.66]
    pd.testing.assert_frame_equal(data.to_dataframe(), frame)
    assert pd.DataFrame(data.experiments[1].records())["Q2"].tolist() == [0.5, 1.5, 2.5]


def test_the_example_files_give_the_points_qe_tables_plots():
    source = os.environ["QEKIT_SOURCE_DIR"]
    csv = qe_tables("ratio", "--csv", "--points", "2", cwd=source)
    data = qekit.read_ratio_data()  # the example files, found by the package
    # Installed by pip, the package holds its own copy; from the build tree it
    # takes the source's.
    expected = os.path.join(os.path.dirname(qekit.__file__), "examples", "ratio_p.dat")
    if not os.path.isfile(expected):
        expected = os.path.join(source, "examples", "ratio_p.dat")
    assert os.path.samefile(data.data_file, expected)
    table = pd.read_csv(io.StringIO(csv))
    measured = table[table["error"].notna()].rename(columns={"source": "experiment", "Q2 [GeV^2]": "Q2"})
    pd.testing.assert_frame_equal(data.to_dataframe(), measured.reset_index(drop=True))
    assert len(data.experiments) >= 3


@pytest.mark.parametrize("contents, error", [
    (None, OSError),
    ("DATA!muGEp/GMp!Broken\n 2\n0.5 0.9 0.1\n1.0 abc 0.1\n", ValueError),
    ("DATA!muGEp/GMp!Short\n 3\n0.5 0.9 0.1\n", ValueError),
    ("DATA!muGEp/GMp!Broken\n -1\n", ValueError),
    ("DATA!muGEp/GMp!Broken\n 1\n0.5 0.9 -0.1\n", ValueError),
])
def test_bad_files_raise_the_command_line_message(tmp_path, contents, error):
    data, plot = tmp_path / "bad.dat", tmp_path / "plot.txt"
    plot.write_text("Broken\n")
    if contents is not None:
        data.write_text(contents)
    with pytest.raises(error) as raised:
        qekit.read_ratio_data(str(data), str(plot))
    assert str(raised.value) == qe_tables_message("ratio", "--data", str(data), "--plot-list", str(plot), status=1)


@pytest.mark.parametrize("contents, message", [
    # A negative count made a vector of -1 points: std::length_error, no file, no line.
    ("DATA!muGEp/GMp!Broken\n -1\n", "{data}:2: experiment 'Broken' has a negative point count, -1"),
    ("Note!\nDATA!muGEp/GMp!Broken\n 2\n0.5 0.9 0.1\n1.0 0.8\n0\n",
     "{data}:6: experiment 'Broken', point 2: the error 0 is not positive (a measurement needs an uncertainty above 0)"),
])
def test_bad_blocks_name_file_and_line(tmp_path, contents, message):
    data, plot = tmp_path / "bad.dat", tmp_path / "plot.txt"
    plot.write_text("Broken\n")
    data.write_text(contents)
    with pytest.raises(ValueError) as raised:
        qekit.read_ratio_data(str(data), str(plot))
    assert str(raised.value) == message.format(data=data)


def test_data_dir_override_is_the_only_root(tmp_path, monkeypatch):
    # A folder that does not exist, or one without the example files, is an
    # error: never the shipped files the override was meant to replace.
    missing = tmp_path / "typo"
    monkeypatch.setenv("QEKIT_DATA_DIR", str(missing))
    assert qekit.data_roots() == [str(missing)]
    with pytest.raises(OSError, match=re.escape(f"QEKIT_DATA_DIR names {missing}, which is not a folder")):
        qekit.read_ratio_data()
    monkeypatch.setenv("QEKIT_DATA_DIR", str(tmp_path))
    with pytest.raises(OSError, match="'examples/ratio_p.dat' is not in QEKIT_DATA_DIR"):
        qekit.read_ratio_data()
    # Set but empty names no folder: an error too, in the Python reader and in
    # the C++ one behind load_dataset.
    monkeypatch.setenv("QEKIT_DATA_DIR", "")
    assert qekit.data_roots() == []
    empty = re.escape("QEKIT_DATA_DIR is set but empty (set it to the folder that replaces the shipped data, or unset it)")
    with pytest.raises(OSError, match=empty):
        qekit.read_ratio_data()
    with pytest.raises(OSError, match=empty):
        qekit.load_dataset("anl1982")
