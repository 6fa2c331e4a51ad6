#!/usr/bin/env bash
# Installs what building and running need, builds the release preset and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake --preset release
cmake --build --preset release --target timesheet_app
exec build/release/src/app/timesheet "$@"
