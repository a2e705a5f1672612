#!/usr/bin/env bash
# Sets everything up, builds the program, its tests and benchmarks, and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
cmake --preset release -DLUMEN_BUILD_TESTS=ON
cmake --build --preset release -j "$(nproc)"
ctest --preset release
