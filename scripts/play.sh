#!/usr/bin/env bash
# Installs what building and running the game needs, builds it in build/play and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh play
cmake -S . -B build/play -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOLVEX_TESTS=OFF -DKOLVEX_BENCHMARKS=OFF
cmake --build build/play --target kolvex
exec build/play/kolvex
