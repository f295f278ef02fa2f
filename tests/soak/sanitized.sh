#!/usr/bin/env bash
# Builds the soak program with AddressSanitizer and UndefinedBehaviorSanitizer (and so
# LeakSanitizer) in a build folder of its own, then runs a shorter soak and the scripted game
# under them. Any report fails the run.
#
# Usage: sanitized.sh SOURCE_DIR BUILD_DIR GENERATOR CXX_COMPILER
set -euo pipefail
source_dir=$1
build_dir=$2
generator=$3
compiler=$4
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$build_dir"
cmake -S "$source_dir" -B "$build_dir" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVEX_SANITIZE=ON -DKOLVEX_TESTS=ON -DKOLVEX_BENCHMARKS=OFF \
    >"$build_dir/configure.log" 2>&1 || { cat "$build_dir/configure.log"; exit 1; }
cmake --build "$build_dir" --target kolvex_soak -j "$(nproc)" >"$build_dir/build.log" 2>&1 \
    || { tail -n 50 "$build_dir/build.log"; exit 1; }

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

"$build_dir/tests/kolvex_soak" --ticks 60000 --seed 2
"$build_dir/tests/kolvex_soak" --script
