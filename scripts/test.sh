#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: unit tests on the
# headless SDL drivers, real-window tests under Xvfb, the checks of the Debian package, and then
# the soak run in a sanitizer build. Builds are steps of their own here; the tests only run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
jobs=$(nproc)
# The fuzzer and the test that installs the Debian package with apt are asked for here only.
# Its own folder, build/test, which the README's quick loop builds and tests too.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVEX_FUZZ=ON -DKOLVEX_SYSTEM_INSTALL_TEST=ON \
  -DKOLVEX_PACKAGE_DIR="$PWD/build/package"
cmake --build build/test -j "$jobs"
# The Debian package, from the release tarball of the source as it is now: built as the README's
# Install section builds it, and once more for the reproducibility check to compare. The
# packaging checks of build/test read it; a failed build prints the end of its log.
bash scripts/build_package.sh -j "$jobs" build/package
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600

# The soak run and the framework's and the sound's tests (where the audio thread meets the main
# thread) under AddressSanitizer and UndefinedBehaviorSanitizer: a build of its own, in which
# only those programs are built and only their sanitized runs are run.
cmake -S . -B build/sanitized -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVEX_SANITIZE=ON -DKOLVEX_BENCHMARKS=OFF
cmake --build build/sanitized -j "$jobs" --target kolvex_soak test_framework test_sound
ctest --test-dir build/sanitized -L sanitized --output-on-failure -j "$jobs"
# The framework's and the sound's tests under ThreadSanitizer, in a build of its own likewise.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVEX_TSAN=ON -DKOLVEX_BENCHMARKS=OFF
cmake --build build/tsan -j "$jobs" --target test_framework test_sound
ctest --test-dir build/tsan -L sanitized --output-on-failure -j "$jobs"
