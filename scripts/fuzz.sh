#!/usr/bin/env bash
# Builds the libFuzzer targets with the "fuzz" preset and runs each for
# SECONDS (default 60), one after another:
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# TARGET is one of the targets in fuzz/ (profile, resfile, dialog, dib,
# dlgint, hostconfig, picture, photocache); all of them when none is named.
# Each grows its corpus in build/fuzz/corpus/<target>, starting from
# fuzz/seeds/<target>, and writes any input that crashes it to
# build/fuzz/artifacts/<target>/. Its whole output goes to
# build/fuzz/logs/<target>.log. Prints one line per target and exits
# non-zero when any target crashed. Installs what is missing first
# (scripts/setup.sh --fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
    exit 2
fi
shift $(( $# > 0 ? 1 : 0 ))
all_targets=(profile resfile dialog dib dlgint hostconfig picture photocache)
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
    if [[ ! " ${all_targets[*]} " == *" $t "* ]]; then
        echo "fuzz: no target \"$t\"; there are: ${all_targets[*]}" >&2
        exit 2
    fi
done

# What to build with: the program's packages, clang and libFuzzer.
bash scripts/setup.sh --fuzz

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

# The settings target writes its files into a private directory under
# TMPDIR, which it removes unless it crashes: TMPDIR is a directory of this
# run's own, removed at the end, in memory where there is room for it, so
# that the writes' fsync costs nothing.
if [[ -z "${TMPDIR:-}" && -d /dev/shm && -w /dev/shm ]]; then
    TMPDIR=/dev/shm
fi
TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/lumenfolio-fuzz-run.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT

# A sanitizer's report shows where it happened.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

build=build/fuzz
mkdir -p "$build/logs"
failed=0
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    artifacts="$build/artifacts/$t"
    log="$build/logs/$t.log"
    mkdir -p "$corpus" "$artifacts"
    status=0
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" "fuzz/seeds/$t" >"$log" 2>&1 || status=$?

    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [[ -z "$runs" ]]; then # ended before its final statistics: the last count it showed
        runs=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)
    fi
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 || true)
    if [[ $status -eq 0 ]]; then
        result="no crash"
    else
        failed=1
        unit=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
        result="CRASHED (exit $status), input ${unit:-not written}, see $log"
    fi
    printf '%-10s %10s runs  %-20s %s\n' "$t" "${runs:-0}" "${coverage:-cov: ?}" "$result"
done
exit $failed
