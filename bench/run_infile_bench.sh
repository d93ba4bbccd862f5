#!/usr/bin/env bash
# Times an Infile conversion of a generated 100 MB Infile (with /M9+,
# 100,000 ID pairs) against a plain copy of the same file, in the same run.
# The program makes its new files durable before it renames them into
# place; a copy followed by a sync of the copy is shown beside the plain
# copy for that reason.
# Usage: bench/run_infile_bench.sh [MEGABYTES [REPEATS]]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-bench-infile"
megabytes="${1:-100}"
repeats="${2:-3}"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKETTWERK_TESTS=OFF -DKETTWERK_BENCH=ON >/dev/null
cmake --build "$build" --target kettwerk infile_gen -j2 >/dev/null

work="$(mktemp -d /tmp/kettwerk-infile-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
"$build/infile_gen" "$work" "$megabytes"
mv "$work/INFILE.TXT" "$work/pristine.txt"
mv "$work/KETTWERK.IDS" "$work/pristine.ids"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
least() { awk -v x="$1" -v b="$2" 'BEGIN { print (b == "" || x < b) ? x : b }'; }

best_copy=""
best_synced=""
best_run=""
for ((i = 1; i <= repeats; i++)); do
    rm -f "$work/copy.txt"
    sync
    t0=$(now)
    cp "$work/pristine.txt" "$work/copy.txt"
    t1=$(now)
    sync "$work/copy.txt"
    t2=$(now)

    cp "$work/pristine.ids" "$work/KETTWERK.IDS"
    rm -f "$work/INFILE.TXT" "$work/INFILE.BAK" "$work/KETTWERK.BAK"
    mv "$work/copy.txt" "$work/INFILE.TXT"
    sync
    t3=$(now)
    (cd "$work" && "$build/kettwerk" KETTWERK.IDS INFILE.TXT /M9+ /W- >"$work/console.txt")
    t4=$(now)

    copy=$(elapsed "$t0" "$t1")
    synced=$(elapsed "$t0" "$t2")
    run=$(elapsed "$t3" "$t4")
    printf 'round %d: cp %s s, cp + sync %s s, kettwerk %s s\n' "$i" "$copy" "$synced" "$run"
    best_copy=$(least "$copy" "$best_copy")
    best_synced=$(least "$synced" "$best_synced")
    best_run=$(least "$run" "$best_run")
done
awk -v r="$best_run" -v c="$best_copy" -v s="$best_synced" 'BEGIN {
    printf "best: cp %.4f s, cp + sync %.4f s, kettwerk %.4f s\n", c, s, r
    printf "ratio to cp %.2f (target: at most 3), ratio to cp + sync %.2f\n", r / c, r / s
}'
