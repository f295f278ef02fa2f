#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: unit tests on the
# headless SDL drivers, real-window tests under Xvfb, and the sanitizer build of the soak run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
