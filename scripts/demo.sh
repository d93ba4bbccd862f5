#!/usr/bin/env bash
# Builds Kettwerk and runs it once on a copy of the shipped examples in a
# scratch folder (the examples themselves stay untouched).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DKETTWERK_BENCH=OFF -DKETTWERK_TESTS=OFF >/dev/null
cmake --build "$build" --target kettwerk -j2 >/dev/null

work="$(mktemp -d /tmp/kettwerk-demo-XXXXXX)"
cp -r "$root/examples/." "$work/" 2>/dev/null || true
cd "$work"
echo "Arbeitsordner: $work"
# Without the two parameters Kettwerk shows its usage text.
"$build/kettwerk" </dev/null
