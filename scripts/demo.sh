#!/usr/bin/env bash
# Builds Kettwerk and runs the round trip of the shipped examples in a
# scratch folder (the examples themselves stay untouched): first the
# Outfile run, which learns the ID pairs and collects deletion commands,
# then the Infile run, which chains the replies through those pairs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target kettwerk -j2 >/dev/null

work="$(mktemp -d /tmp/kettwerk-demo-XXXXXX)"
cp -r "$root/examples/." "$work/"
cd "$work"

# The exchange files are CP850 with CR LF; show them as UTF-8 lines.
show() { tr -d '\r' <"$1" | iconv -f CP850 -t UTF-8; }
changes() {
    diff <(show "$1") <(show "$2") || true
}

echo "== Arbeitsordner: $work"
echo
echo "== Outfile-Lauf"
"$build/kettwerk" KETTWERK.IDS OUTFILE.TXT /W- /GGRUPPEN.TXT /LLOESCHEN.TXT </dev/null
echo
echo "== Was sich im Outfile geändert hat (< vorher, > nachher)"
changes OUTFILE.BAK OUTFILE.TXT
echo
echo "== Neue ID-Paare in KETTWERK.IDS"
changes KETTWERK.BAK KETTWERK.IDS
echo
echo "== Löschbefehle in KETTWERK.DSI"
show KETTWERK.DSI
echo
echo "== Infile-Lauf"
"$build/kettwerk" KETTWERK.IDS INFILE.TXT /W- /M9+ /GGRUPPEN.TXT /LLOESCHEN.TXT </dev/null
echo
echo "== Was sich im Infile geändert hat (< vorher, > nachher)"
changes INFILE.BAK INFILE.TXT
