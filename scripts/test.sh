#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
# scripts/test.sh [PRESET]   (default, or asan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/setup.sh
scripts/build.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
