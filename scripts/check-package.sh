#!/usr/bin/env bash
# Builds the .deb (scripts/package.sh) and checks it: its files, its
# dependencies and its install script. With --chroot DIR (a Debian 12 made by
# debootstrap) it also installs the package there with apt and starts
# `zks-test --simulate -platform offscreen` from it for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
chroot_dir=
[ "${1:-}" = "--chroot" ] && chroot_dir=${2:?--chroot needs a folder}
deb=$(scripts/package.sh | tail -n 1)
echo "checking $deb"
fail() { echo "FAILED: $*" >&2; exit 1; }

depends=$(dpkg-deb --field "$deb" Depends)
for dep in qt6-qpa-plugins qt6-translations-l10n libqt6widgets6 libqt6serialport6 libqt6core6 libc6; do
    grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
contents=$(dpkg-deb --contents "$deb")
for f in bin/zks-test bin/zks-cli bin/zks-sim lib/udev/rules.d/70-zks-usb.rules \
         share/applications/zks-test.desktop share/icons/hicolor/scalable/apps/zks-test.svg \
         share/icons/hicolor/48x48/apps/zks-test.png share/man/man1/zks-test.1 \
         share/man/man1/zks-cli.1 share/man/man1/zks-sim.1; do
    grep -q "\./usr/$f\$" <<<"$contents" || fail "the package lacks /usr/$f"
done
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
dpkg-deb --control "$deb" "$control"
grep -q "udevadm control --reload-rules" "$control/postinst" || fail "postinst does not reload the udev rules"
echo "package ok: Depends: $depends"

if [ -n "$chroot_dir" ]; then
    cp "$deb" "$chroot_dir/tmp/"
    chroot "$chroot_dir" apt-get update
    DEBIAN_FRONTEND=noninteractive chroot "$chroot_dir" apt-get install -y "/tmp/$(basename "$deb")"
    # Runs until the timeout ends it (124) unless it fails at start.
    set +e
    chroot "$chroot_dir" sh -c 'cd /tmp && timeout 5 zks-test --simulate -platform offscreen'
    rc=$?
    set -e
    [ "$rc" -eq 124 ] || fail "zks-test ended with $rc in the chroot"
    chroot "$chroot_dir" zks-test --version
    echo "chroot ok: installed with apt and zks-test --simulate ran"
fi
