#!/usr/bin/env bash
# Installs what is missing, builds, and starts the test program on the
# built-in virtual adapter. Extra arguments go to zks-test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
exec build/default/app/zks-test --simulate "$@"
