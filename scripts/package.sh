#!/usr/bin/env bash
# Builds the Debian package: a Release build installed under /usr, packed by
# CPack into build/package/zks-usb-test_<version>_<arch>.deb. It is compiled
# and linked with Debian's hardening flags (dpkg-buildflags, hardening=+all:
# fortify, stack protector, PIE, relro and bindnow).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Given on every configure: CMake reads CXXFLAGS and LDFLAGS from the
# environment only when it makes a new cache, and never reads CPPFLAGS.
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DZKS_BUILD_TESTS=OFF -DZKS_BUILD_BENCH=OFF \
      "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" \
      "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build build/package -j "${JOBS:-$(nproc)}"
(cd build/package && cpack -G DEB)
ls -1 build/package/*.deb
