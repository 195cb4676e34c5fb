#!/bin/sh
# Regenerates every figure in docs/ from the shipped data, each with the
# command written beside it in README.md or a docs/ page.  Run it from the top
# folder after building; the build folder is build/dev unless named:
#   docs/figures.sh [build/<preset>]
# python_example.png also needs the Python module (pybind11, numpy,
# matplotlib) in <build>/python, run by $PYTHON when set, else by the
# interpreter the build made the module for (Python3_EXECUTABLE in
# <build>/CMakeCache.txt), else /usr/bin/python3; the script says which.
set -eu
build=${1:-build/dev}
q=$build/bin/qe_tables
for program in "$q" gnuplot; do
    command -v "$program" >/dev/null || { echo "docs/figures.sh: $program not found" >&2; exit 1; }
done

"$q" --nuclear one --gep BBBA05 --gen BBBA05 --gmp BBBA05 --gmn BBBA05 --axial zexp_deuterium \
    --ga -1.2723 --vud 0.97373 --lepton mu sigma --band --emin 0.2 --emax 20 --points 40 \
    --plot docs/sigma_zexp_band.png >/dev/null
"$q" --ma 0.9,1.05,1.2 sigma --emin 0.1 --emax 100 --points 60 --plot docs/sigma_axial_masses.png >/dev/null
"$q" ratio --plot docs/ratio_proton.png >/dev/null
"$q" ratio --chi2 --plot docs/ratio_chi2.png >/dev/null
"$q" --nuclear rfg --kappa 1.007 --gep dipole --gmp dipole --gmn dipole --gen zero --ga -1.2723 \
    fit miniboone2010 --free m_A --plot docs/miniboone_rfg_fit.png >/dev/null
"$q" --nuclear rfg --kappa 1.007 fit miniboone2010_2d --plot docs/miniboone_cells_fit.png >/dev/null
"$q" --axial zexp --tcut 0.1764 --ga -1.2723 --gep BBBA05 --gen BBBA05 --gmp BBBA05 --gmn BBBA05 \
    fit anl1982 bnl1981 fnal1983 --free a1,a2,a3,a4 --q2min 0.1 --q2max 1 --prior-scale a0 \
    --plot docs/axial_deuterium_fit.png >/dev/null
python=${PYTHON:-}
if [ -z "$python" ] && [ -f "$build/CMakeCache.txt" ]; then
    python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
fi
python=${python:-/usr/bin/python3}
echo "docs/figures.sh: docs/python_example.png with $python and the module in $build/python" >&2
command -v "$python" >/dev/null || { echo "docs/figures.sh: $python not found" >&2; exit 1; }
if ! "$python" -c "import matplotlib" 2>/dev/null; then
    echo "docs/figures.sh: docs/python_example.png not redrawn: $python cannot import matplotlib" \
        "(Debian python3-matplotlib for /usr/bin/python3; PYTHON=<interpreter> chooses another)" >&2
    exit 1
fi
if ! PYTHONPATH=$build/python "$python" -c "import qekit" 2>/dev/null; then
    echo "docs/figures.sh: docs/python_example.png not redrawn: $python cannot import qekit from $build/python" \
        "(build the module for this interpreter: cmake -DPython3_EXECUTABLE=$python)" >&2
    exit 1
fi
PYTHONPATH=$build/python "$python" examples/python/cross_sections.py docs/python_example.png
echo "docs/figures.sh: figures written into docs/"
