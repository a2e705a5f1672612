#!/usr/bin/env bash
# Sets everything up, builds the program and runs it with the given saver
# command line, e.g. "scripts/run.sh /s" (the slideshow) or "scripts/run.sh /c"
# (the configuration dialog).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only the program: its tests need packages this command does not install.
cmake --preset release -DLUMEN_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release --target morvante -j "$(nproc)" >/dev/null
exec build/release/morvante "$@"
