#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release
cmake --build --preset release --target timesheet_app
exec build/release/src/app/timesheet "$@"
