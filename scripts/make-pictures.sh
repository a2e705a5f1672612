#!/usr/bin/env bash
# Makes the README's pictures again: builds the test-support program
# "pictures" and lets it play the user on the headless screen, as the tests
# do, writing the PNGs into docs/pictures/ (or the directory given).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/pictures}
bash scripts/setup.sh --tests
cmake --preset release -DLUMEN_BUILD_TESTS=ON >/dev/null
cmake --build --preset release --target pictures -j "$(nproc)" >/dev/null
build/release/tests/pictures "$out" --gtest_brief=1
