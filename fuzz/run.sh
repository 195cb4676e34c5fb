#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, AddressSanitizer + UBSan) and runs each
# for the given number of seconds (default 60), starting from the seed corpus.
# Any crash, hang over 5 s or leak ends the run with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for kind in data_file:data ratio_data:ratio plot_list:plot flux:flux binned:binned covariance:covariance cells:cells \
    form_factor_points:form_factor_points axial_fit:axial \
    spectral_function:spectral_function; do
  target=${kind%%:*} seeds=fuzz/corpus/${kind##*:}
  work=$(mktemp -d)  # new inputs found go here, the seed corpus stays as committed
  echo "fuzz_${target}: ${seconds} s"
  (cd "$work" && "$OLDPWD/build/fuzz/bin/fuzz_${target}" -max_total_time="$seconds" -timeout=5 \
     -print_final_stats=1 "$work" "$OLDPWD/$seeds")
  rm -rf "$work"
done
