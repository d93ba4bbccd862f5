#!/usr/bin/env bash
# Times one whole Outfile run of kettwerk on a generated 100 MB Outfile with
# a 100,000-pair ID file, against a plain cp of the same Outfile, and reports
# the peak memory of the run.
#   bench/run_outfile_bench.sh [MESSAGES] [PAIRS]
# Targets: at most 3 times the copy's time; peak memory at most twice the
# ID file's size plus 16 MB.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KETTWERK_BENCH_BUILD:-$root/build-bench-outfile}
messages=${1:-20000}
pairs=${2:-100000}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKETTWERK_TESTS=OFF -DKETTWERK_BENCH=ON >/dev/null
cmake --build "$build" --target kettwerk outfile_gen -j2 >/dev/null

work=$(mktemp -d /tmp/kettwerk-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/outfile_gen" "$work" "$messages" "$pairs"
cp "$work/OUTFILE.TXT" "$work/OUTFILE.ORG"
cp "$work/KETTWERK.IDS" "$work/KETTWERK.ORG"
ids_bytes=$(stat -c %s "$work/KETTWERK.IDS")
outfile_bytes=$(stat -c %s "$work/OUTFILE.TXT")

now() { date +%s.%N; }

# Peak resident memory (KB) and run time of one command.
run_measured() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/run.txt" 2>&1
        peak_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    else
        python3 - "$work/peak.txt" "$@" >"$work/run.txt" 2>&1 <<'PY'
import resource, subprocess, sys
code = subprocess.call(sys.argv[2:])
with open(sys.argv[1], "w") as f:
    f.write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
sys.exit(code)
PY
        peak_kb=$(cat "$work/peak.txt")
    fi
}

# Each round starts both from the same state: nothing left to write back,
# the input in the page cache. The best time of each counts, and the
# highest peak memory.
rounds=${KETTWERK_BENCH_ROUNDS:-5}
copy_s=""
run_s=""
worst_peak_kb=""
least() { awk -v x="$1" -v b="$2" 'BEGIN { print (b == "" || x < b) ? x : b }'; }
most() { awk -v x="$1" -v b="$2" 'BEGIN { print (b == "" || x > b) ? x : b }'; }
for ((round = 1; round <= rounds; round++)); do
    cp "$work/OUTFILE.ORG" "$work/OUTFILE.TXT"
    cp "$work/KETTWERK.ORG" "$work/KETTWERK.IDS"
    rm -f "$work/COPY.TXT" "$work/OUTFILE.BAK" "$work/KETTWERK.BAK"
    sync
    cat "$work/OUTFILE.ORG" "$work/KETTWERK.IDS" >/dev/null

    t0=$(now)
    cp "$work/OUTFILE.ORG" "$work/COPY.TXT"
    t1=$(now)

    cd "$work"
    t2=$(now)
    run_measured "$build/kettwerk" KETTWERK.IDS OUTFILE.TXT /W-
    t3=$(now)
    cd - >/dev/null
    if ! grep -q "Outfile bearbeitet" "$work/run.txt"; then
        cat "$work/run.txt"
        echo "kettwerk failed" >&2
        exit 1
    fi
    copy_s=$(least "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" "$copy_s")
    run_s=$(least "$(awk -v a="$t2" -v b="$t3" 'BEGIN { print b - a }')" "$run_s")
    worst_peak_kb=$(most "$peak_kb" "$worst_peak_kb")
done
peak_kb=$worst_peak_kb

ratio=$(awk -v r="$run_s" -v c="$copy_s" 'BEGIN { print (c > 0 ? r / c : 0) }')
limit_kb=$(( (2 * ids_bytes + 16 * 1024 * 1024) / 1024 ))

printf 'Outfile: %d bytes, ID file: %d bytes (%d pairs)\n' "$outfile_bytes" "$ids_bytes" "$pairs"
printf 'cp:       %.3f s\n' "$copy_s"
printf 'kettwerk: %.3f s  (%.1f x cp; target <= 3 x)\n' "$run_s" "$ratio"
printf 'peak memory: %d KB (target <= %d KB = 2 x ID file + 16 MB)\n' "$peak_kb" "$limit_kb"
grep -E "neue IDs|Verkettung" "$work/OUTFILE.TXT" | tr -d '\r' || true
