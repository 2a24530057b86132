#!/usr/bin/env bash
# Builds the Debian package: a Release build installed under /usr, packed by
# CPack into build/package/zks-usb-test_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DZKS_BUILD_TESTS=OFF -DZKS_BUILD_BENCH=OFF >/dev/null
cmake --build build/package -j "${JOBS:-$(nproc)}"
(cd build/package && cpack -G DEB)
ls -1 build/package/*.deb
