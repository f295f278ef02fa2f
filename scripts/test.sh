#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: unit tests on the
# headless SDL drivers, real-window tests under Xvfb, and the sanitizer build of the soak run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
jobs=$(nproc)
# The fuzzer and the test that installs the Debian package with apt are asked for here only.
# Its own folder, build/test, which the README's quick loop builds and tests too.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVEX_FUZZ=ON -DKOLVEX_SYSTEM_INSTALL_TEST=ON
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600
