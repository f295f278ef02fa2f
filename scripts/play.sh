#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVEX_TESTS=OFF -DKOLVEX_BENCHMARKS=OFF
cmake --build build --target kolvex
exec build/kolvex
