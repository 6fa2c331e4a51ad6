#!/usr/bin/env bash
# The Debian 12 packages the project needs, by what needs them; installs whatever of the named groups
# is missing (as root, or through sudo).
#   scripts/deps.sh [group...]    groups: build package test print a11y fuzz, or all (the default)
# scripts/run.sh takes build; scripts/test.sh takes all; fuzz/run.sh takes build, test and fuzz.
set -euo pipefail

declare -A groups=(
    # building and running the program: the compiler and Qt 6, Qt's own translations (dialog buttons
    # in the user's language), Wine's metric-compatible Tahoma, the window's font, and DejaVu Sans Mono,
    # the printed report's fixed-pitch font with Cyrillic
    [build]="cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n fonts-wine fonts-dejavu-core"
    # the Debian package: cpack's dpkg-shlibdeps (Depends from the linked libraries) finds binaries with file
    [package]="dpkg-dev file"
    # the tests and benchmarks: Google Benchmark, Xvfb, the window's screenshot (xwd, xwdtopnm,
    # pnmtopng), the package's checks (appstream, desktop-file-utils, shared-mime-info, lintian), clang-format
    [test]="libbenchmark-dev xvfb xauth x11-apps netpbm python3 appstream desktop-file-utils shared-mime-info lintian clang-format"
    # printing tests: a private CUPS queue (cupsd, lpadmin/lpstat, the gziptoany filter) and PDFs read back
    [print]="cups-daemon cups-client cups-core-drivers poppler-utils"
    # the end-to-end tests through AT-SPI, as a screen reader meets the window, and keys typed through XTEST
    [a11y]="dbus at-spi2-core python3-pyatspi xdotool"
    # clang with libFuzzer and its sanitizer runtimes (only recommended by clang-14)
    [fuzz]="clang libclang-rt-14-dev"
)
order=(build package test print a11y fuzz)

[ $# -gt 0 ] || set -- all
packages=()
for group in "$@"; do
    if [ "$group" = all ]; then
        for g in "${order[@]}"; do read -ra list <<<"${groups[$g]}"; packages+=("${list[@]}"); done
    elif [ -n "${groups[$group]+set}" ]; then
        read -ra list <<<"${groups[$group]}"
        packages+=("${list[@]}")
    else
        echo "deps.sh: no group '$group' (groups: ${order[*]} all)" >&2
        exit 2
    fi
done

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
