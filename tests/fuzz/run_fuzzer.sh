#!/usr/bin/env bash
# Runs a libFuzzer target for a bounded time: new inputs it finds go to a scratch corpus in the
# build tree, never into the committed seeds, and so do the inputs of any crash or hang.
# Usage: run_fuzzer.sh <fuzzer> <seed corpus> <work folder> <seconds>
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work/corpus" "$work/artifacts"
exec "$fuzzer" -max_total_time="$seconds" -timeout=5 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
