#!/usr/bin/env bash
# The Debian packages qekit is built, tested, fuzzed and drawn with; installs
# only those that are missing, with apt-get as root or through sudo.  Used by
# the README's two set-up commands and by .ci/run.
set -euo pipefail

packages=(
  # build: compiler, CMake with Ninja, GSL (integrals, roots, linear algebra), CLI11 (qe_tables),
  # nlohmann's JSON (a fit's JSON read back as a model)
  cmake ninja-build g++ libgsl-dev libcli11-dev nlohmann-json3-dev
  # tests, benchmarks, formatting, fuzzing (clang's libFuzzer and sanitizer runtimes)
  libgtest-dev libbenchmark-dev clang-format clang libclang-rt-14-dev
  # plots
  gnuplot-nox
  # the Python module, its tests and its example
  pybind11-dev python3-pybind11 python3-dev python3-numpy python3-pytest python3-pandas python3-matplotlib
  # `pip install .` of the Python package, offline, into a virtual environment (.ci/run)
  python3-venv python3-pip python3-setuptools python3-wheel
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
  echo "install-deps: installing ${missing[*]} needs root or sudo" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}" >&2
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
