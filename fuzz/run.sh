#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time; any finding fails the run.
#   fuzz/run.sh [seconds per target, default 60] [extra libFuzzer options...]
# Inputs that find something land in build/fuzz/artifacts/; replay one with build/fuzz/fuzz/<target> <file>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build="$root/build/fuzz"

# The fuzz preset: clang, the sanitizers, warnings as errors (CI builds the whole tree with it first).
# It builds the tests and benchmarks too, so it needs their packages besides clang's.
"$root/scripts/deps.sh" build test fuzz
(cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target fuzz_all)

# name:max_len — texts are short; a file of up to 16 records and a tail; a CSV table of a few dozen rows.
targets=(fuzz_datetime_text:128 fuzz_float_text:96 fuzz_int_text:64 fuzz_timesheet_file:1100 fuzz_csv_file:2048)
mkdir -p "$build/artifacts"
for entry in "${targets[@]}"; do
    name=${entry%%:*}
    max_len=${entry##*:}
    [ -x "$build/fuzz/$name" ] || { echo "missing fuzz target $name" >&2; exit 1; }
    work="$build/corpus/$name"
    mkdir -p "$work"
    seeds=("$root/fuzz/corpus/${name#fuzz_}")
    if [ "$name" = fuzz_timesheet_file ]; then
        # The test fixtures: every data folder that holds timesheet files.
        while IFS= read -r dir; do seeds+=("$dir"); done < <(
            find "$root/src" "$root/tests" -name '*.dat' -path '*/data/*' -printf '%h\n' 2>/dev/null | sort -u)
    fi
    echo "== $name for ${seconds}s"
    "$build/fuzz/$name" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$@" "$work" "${seeds[@]}"
done
