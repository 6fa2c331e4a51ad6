#!/usr/bin/env bash
# Installs what is missing of every package group, builds the given preset (dev by default) and runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-dev}
scripts/deps.sh all
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
