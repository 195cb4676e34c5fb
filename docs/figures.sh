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
# sigma_nuclei.png (docs/nuclear-models.md): sigma(E) per target neutron on C12, O16 and Ar40,
# the global and the local Fermi gas of each target's defaults, without and with the transverse
# enhancement, each with the 1-sigma band of the deuterium z expansion.
tables=$(mktemp -d)
trap 'rm -rf "$tables"' EXIT
for target in C12 O16 Ar40; do
    for nuclear in rfg lfg; do
        for tem in "" --tem; do
            "$q" --nuclear $nuclear --target $target $tem --axial zexp_deuterium sigma --band \
                --emin 0.2 --emax 5 --points 40 --csv >"$tables/$target-$nuclear${tem:+-tem}.csv"
        done
    done
done
gnuplot <<EOF
set terminal pngcairo size 1500,560 enhanced font 'Sans,11' background '#ffffff'
set output 'docs/sigma_nuclei.png'
set datafile separator ','
set logscale x
set xrange [0.2:5]
set yrange [0:1.35]
set xtics (0.2, 0.5, 1, 2, 5)
set grid
set xlabel 'E_ν [GeV]'
set style fill transparent solid 0.18 noborder
set multiplot layout 1,3 title "σ(ν_μ n → μ^- p) per target neutron; F_A the deuterium z expansion (g_A = −1.2723) with its 1σ band, Ye2018 vector form factors, G_F^2 |V_{ud}|^2;\nthe local gas: Fermi momenta of the de Vries charge density, the same E_B; the enhancement: A = 6 GeV^{-2}, B = 0.34 GeV^2" font ',11'
panel(i) = i == 1 ? "^{12}C: global gas p_F 0.220 GeV, E_B 34 MeV" \
         : i == 2 ? "^{16}O: global gas p_F 0.225 GeV, E_B 27 MeV" \
         : "^{40}Ar: global gas p_F 0.259 (n), 0.242 (p) GeV, E_B 29.5 MeV"
do for [i = 1:3] {
    target = word("C12 O16 Ar40", i)
    set title panel(i) . "; κ = 1" font ',10'
    if (target eq "C12") { set ylabel 'σ [10^{-38} cm^2]'; set key bottom right box opaque font ',10' } else { unset ylabel; unset key }
    f(m) = sprintf('$tables/%s-%s.csv', target, m)
    plot f('rfg') skip 1 using 1:(column(2)-column(3)):(column(2)+column(3)) with filledcurves lc rgb '#0072b2' notitle, \
         f('rfg') skip 1 using 1:2 with lines lw 2 lc rgb '#0072b2' title 'global gas', \
         f('rfg-tem') skip 1 using 1:(column(2)-column(3)):(column(2)+column(3)) with filledcurves lc rgb '#d55e00' notitle, \
         f('rfg-tem') skip 1 using 1:2 with lines lw 2 lc rgb '#d55e00' title 'global gas + enhancement', \
         f('lfg') skip 1 using 1:(column(2)-column(3)):(column(2)+column(3)) with filledcurves lc rgb '#009e73' notitle, \
         f('lfg') skip 1 using 1:2 with lines lw 2 dt 2 lc rgb '#009e73' title 'local gas', \
         f('lfg-tem') skip 1 using 1:(column(2)-column(3)):(column(2)+column(3)) with filledcurves lc rgb '#cc79a7' notitle, \
         f('lfg-tem') skip 1 using 1:2 with lines lw 2 dt 2 lc rgb '#cc79a7' title 'local gas + enhancement'
}
unset multiplot
EOF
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
