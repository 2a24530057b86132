#!/usr/bin/env bash
# Builds the .deb (scripts/package.sh) and checks it: lintian --pedantic finds
# no error and no warning, the desktop entries and the AppStream metadata
# validate, the man pages kept their Czech letters, and its files,
# dependencies and install script are there. With --chroot DIR (a Debian 12
# made by debootstrap) it also installs the package there with apt and starts
# `zks-test --simulate -platform offscreen` from it for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
chroot_dir=
[ "${1:-}" = "--chroot" ] && chroot_dir=${2:?--chroot needs a folder}
scripts/setup.sh lintian appstream desktop-file-utils shared-mime-info
deb=$(scripts/package.sh | tail -n 1)
echo "checking $deb"
fail() { echo "FAILED: $*" >&2; exit 1; }

depends=$(dpkg-deb --field "$deb" Depends)
for dep in qt6-qpa-plugins libqt6widgets6 libqt6serialport6 libqt6core6 libc6; do
    grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
# Qt's catalogues are big and only translate its standard buttons.
recommends=$(dpkg-deb --field "$deb" Recommends)
grep -q "qt6-translations-l10n" <<<"$recommends" || fail "Recommends lacks qt6-translations-l10n: $recommends"
! grep -q "qt6-translations-l10n" <<<"$depends" || fail "qt6-translations-l10n is a hard dependency"
contents=$(dpkg-deb --contents "$deb")
for f in bin/zks-test bin/zks-cli bin/zks-sim lib/udev/rules.d/70-zks-usb.rules \
         share/applications/zks-test.desktop share/applications/zks-test-replay.desktop \
         share/mime/packages/zks-usb-test.xml share/metainfo/zks-usb-test.metainfo.xml \
         share/icons/hicolor/scalable/apps/zks-test.svg share/icons/hicolor/48x48/apps/zks-test.png \
         share/man/man1/zks-test.1.gz share/man/man1/zks-cli.1.gz share/man/man1/zks-sim.1.gz \
         share/doc/zks-usb-test/copyright share/doc/zks-usb-test/changelog.gz; do
    grep -q "\./usr/$f\$" <<<"$contents" || fail "the package lacks /usr/$f"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --control "$deb" "$work/control"
grep -q "udevadm control --reload-rules" "$work/control/postinst" || fail "postinst does not reload the udev rules"

# The changelog and the AppStream release are of this version.
version=$(dpkg-deb --field "$deb" Version)
changelog_version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
[ "$changelog_version" = "$version" ] || fail "the changelog's newest entry is $changelog_version, the package $version"
grep -q "<release version=\"$version\"" packaging/appstream/zks-usb-test.metainfo.xml \
    || fail "the AppStream metadata has no release $version"

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work"/root/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --pedantic --no-net "$work/root/usr/share/metainfo/zks-usb-test.metainfo.xml" \
    || fail "appstreamcli validate"
mkdir -p "$work/mime/packages"
cp "$work/root/usr/share/mime/packages/zks-usb-test.xml" "$work/mime/packages/"
update-mime-database "$work/mime" 2>/dev/null || fail "update-mime-database does not take the MIME file"
grep -q "^application/x-zksrec$" "$work/mime/types" || fail "the MIME type application/x-zksrec is not defined"

# Every word with a letter beyond ASCII in a tool's --help is on its man
# page as it is, and no page holds "??" (what help2man makes of them in the
# C locale).
for tool in zks-test zks-cli zks-sim; do
    page=$(zcat "$work/root/usr/share/man/man1/$tool.1.gz")
    ! grep -q '??' <<<"$page" || fail "$tool.1 holds \"??\""
    help=$(LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/$tool" --help)
    while read -r word; do
        [ -z "$word" ] || grep -qF -- "$word" <<<"$page" || fail "$tool.1 lacks \"$word\" of --help"
    done < <(grep -oP '\p{L}*[^\x00-\x7F]\p{L}*' <<<"$help" | sort -u)
    for section in FILES AUTHOR '"SEE ALSO"'; do
        grep -q "^\.SH $section\$" <<<"$page" || fail "$tool.1 has no section $section"
    done
done

# lintian: no error, no warning (informational and pedantic tags are shown).
lintian_out=$(lintian --pedantic --display-info --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges') || true
[ -z "$lintian_out" ] || echo "$lintian_out"
! grep -qE '^[EW]: ' <<<"$lintian_out" || fail "lintian reports errors or warnings"
echo "package ok: Depends: $depends; Recommends: $recommends; lintian, desktop-file-validate, appstreamcli: clean"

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
