"""Measurements read by the C++ readers, as dataclasses of numpy arrays.

Every result has records(), a list of one dict per measured point, so that
pandas.DataFrame(result.records()) (or result.to_dataframe()) is the table.
"""

import os
import warnings
from dataclasses import dataclass, field
from pathlib import Path
from typing import List, Optional

import numpy as np

from ._qekit import _data_roots, _read_ratio_data


def data_roots() -> List[str]:
    """Folders searched for shipped data.  $QEKIT_DATA_DIR, when set, is the
    only one (as for the C++ programs: a file it lacks is not taken from the
    shipped data it replaces); otherwise, in order: share/qekit of the prefix
    the package is installed in (wherever it was moved; `cmake --install`),
    the package's own folder (`pip install .` puts data/ and examples/ there),
    then the folders the C++ programs search (the installed and the source
    data folder of the build).  Set but empty, it names no folder: there is
    no root."""
    if "QEKIT_DATA_DIR" in os.environ:
        return [os.environ["QEKIT_DATA_DIR"]] if os.environ["QEKIT_DATA_DIR"] else []
    roots = []
    # <prefix>/lib/python3.X/site-packages/qekit/_data.py
    package = Path(__file__).resolve().parent
    if len(package.parents) > 3:
        roots.append(str(package.parents[3] / "share" / "qekit"))
    roots += [r for r in _data_roots() if r not in roots]
    return roots


def find_data(relative: str) -> Optional[str]:
    """The path of a shipped file such as "examples/ratio_p.dat" under the first
    of data_roots() that holds it; None when none does."""
    for root in data_roots():
        candidate = Path(root) / relative
        if candidate.is_file():
            return str(candidate)
    return None


@dataclass
class Experiment:
    """One experiment's points: Q2 in GeV^2, the measured value and its error
    (dimensionless for the proton ratio mu_p G_E^p/G_M^p)."""

    name: str
    Q2: np.ndarray
    value: np.ndarray
    error: np.ndarray

    def records(self) -> List[dict]:
        return [
            {"experiment": self.name, "Q2": float(x), "value": float(v), "error": float(e)}
            for x, v, e in zip(self.Q2, self.value, self.error)
        ]


@dataclass
class RatioData:
    """The experiments a plot list names, in its order, from a ratio data file.

    label: the quantity of the blocks kept ("muGEp/GMp"); blocks: how many
    such blocks the data file has; entries: plot-list entries; not_found:
    entries without a block.
    """

    experiments: List[Experiment]
    label: str
    data_file: str
    plot_list: str
    blocks: int
    entries: int
    not_found: List[str] = field(default_factory=list)

    def __getitem__(self, name: str) -> Experiment:
        for e in self.experiments:
            if e.name == name:
                return e
        raise KeyError(name)

    def records(self) -> List[dict]:
        """One dict per point: experiment, Q2 [GeV^2], value, error."""
        return [r for e in self.experiments for r in e.records()]

    def to_dataframe(self):
        """The points as a pandas DataFrame (columns experiment, Q2, value, error)."""
        import pandas

        return pandas.DataFrame(self.records(), columns=["experiment", "Q2", "value", "error"])


def read_ratio_data(data_file: Optional[str] = None, plot_list: Optional[str] = None) -> RatioData:
    """The proton ratio mu_p G_E^p/G_M^p measurements of every experiment that
    plot_list names, read from the ratio data file data_file (the formats of
    the C++ reader DataQE; defaults: the example files examples/ratio_p.dat and
    examples/ratio_p_plot.txt of the project, as qe_tables ratio).

    A file that cannot be opened raises OSError, a malformed one ValueError,
    each with qe_tables' message; the reader's notes (an unexpected keyword,
    a block cut to 50 points) and plot-list entries without a block become
    UserWarnings.
    """
    data_file = data_file if data_file is not None else _default("examples/ratio_p.dat")
    plot_list = plot_list if plot_list is not None else _default("examples/ratio_p_plot.txt")
    raw = _read_ratio_data(os.fspath(data_file), os.fspath(plot_list))
    for note in raw["notes"]:
        warnings.warn(f"{data_file}: {note}", UserWarning, stacklevel=2)
    for name in raw["not_found"]:
        warnings.warn(
            f"{plot_list} names '{name}', which {data_file} has no {raw['label']} block for", UserWarning, stacklevel=2
        )
    return RatioData(
        experiments=[Experiment(*e) for e in raw["experiments"]],
        label=raw["label"],
        data_file=os.fspath(data_file),
        plot_list=os.fspath(plot_list),
        blocks=raw["blocks"],
        entries=raw["entries"],
        not_found=list(raw["not_found"]),
    )


def _default(relative: str) -> str:
    path = find_data(relative)
    override = os.environ.get("QEKIT_DATA_DIR")
    if path is None and override == "":
        raise OSError(
            "QEKIT_DATA_DIR is set but empty (set it to the folder that replaces the shipped data, or unset it)"
        )
    if path is None and override:
        if not Path(override).is_dir():
            raise OSError(f"QEKIT_DATA_DIR names {override}, which is not a folder")
        raise OSError(
            f"'{relative}' is not in QEKIT_DATA_DIR {override} (it replaces the shipped data: copy the file there, "
            "or unset QEKIT_DATA_DIR)"
        )
    if path is None:
        raise OSError(f"'{relative}' is in none of {', '.join(data_roots())} (set QEKIT_DATA_DIR to the folder that holds it)")
    return path
