#!/usr/bin/env bash
# Instructions executed by testkit against its floor (floor_testkit: the same
# integrals with every form factor evaluated once per q2, no selection by
# name), whole process, counted by valgrind: stable on a loaded machine,
# unlike times.  Usage: bench/instructions.sh [BUILD_DIR] (default
# build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
count() {  # program, standard input -> instructions executed (testkit exits 1 by design)
  { echo "$2" | valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$1" 2>&1 >/dev/null || true; } |
    sed -n 's/.*I *refs: *//p' | tr -d ,
}
printf '%-8s %16s %16s %8s\n' "E [GeV]" testkit floor ratio
for e in 1 10 100; do
  t=$(count "$build/bin/testkit" "$e -0.5")
  f=$(count "$build/bin/floor_testkit" "$e")
  printf '%-8s %16s %16s %8.3f\n' "$e" "$t" "$f" "$(echo "$t / $f" | bc -l)"
done
