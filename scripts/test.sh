#!/usr/bin/env bash
# Builds Kettwerk with every test and runs the whole test suite.
# Usage: scripts/test.sh [build folder] [extra cmake options...]
# Installs what the build needs (Debian packages) when it is missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-test}"
shift || true

"$root/scripts/setup.sh"

cmake -S "$root" -B "$build" "$@"
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure -j2
