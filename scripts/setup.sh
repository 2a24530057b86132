#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, when any is missing;
# packages named as arguments too (scripts/check-package.sh adds its checkers).
set -euo pipefail
packages=(cmake g++ make pkg-config qt6-base-dev qt6-serialport-dev libgl-dev
          libbenchmark-dev fonts-dejavu-core xvfb xauth
          qt6-tools-dev qt6-l10n-tools qt6-translations-l10n libzip-dev
          help2man desktop-file-utils dpkg-dev file qt6-svg-dev python3 git
          gzip appstream shared-mime-info tshark sigrok-cli "$@")
# The network adapter tests bridge the virtual adapter with the real ser2net.
packages+=(ser2net)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    # sudo drops the caller's environment, so the variable goes through env:
    # without it tshark's wireshark-common asks its question and blocks.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    # The tests start ser2net with a configuration of their own; the system
    # service the package starts would serve the machine's serial ports to
    # every local user, as root.
    if [[ " ${missing[*]} " == *" ser2net "* ]] && [ -d /run/systemd/system ]; then
        echo "Stopping and disabling the ser2net service (only its program is needed)"
        "${sudo[@]}" systemctl disable --now ser2net.service || true
    fi
fi
