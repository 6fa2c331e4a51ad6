#!/usr/bin/env bash
# The one list of Debian 12 packages the project needs; installs whatever is missing.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    # Qt 6 and Qt's own translations (dialog buttons in the user's language)
    qt6-base-dev qt6-translations-l10n
    # Tahoma-compatible font (Wine's metric-compatible Tahoma)
    fonts-wine
    # tests and benchmarks
    libbenchmark-dev xvfb xauth clang clang-format
    # libFuzzer and the sanitizer runtimes for clang (only recommended by clang-14)
    libclang-rt-14-dev
    # the window's screenshot under Xvfb (xwd, xwdtopnm, pnmtopng)
    x11-apps netpbm
    # the Debian package and its checks; the end-to-end test through AT-SPI
    dpkg-dev appstream desktop-file-utils python3 dbus at-spi2-core python3-pyatspi
    # printing tests: a private CUPS queue (cupsd, lpadmin/lpstat, the gziptoany filter) and PDFs read back
    cups-daemon cups-client cups-core-drivers poppler-utils
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
