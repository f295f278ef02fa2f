#!/usr/bin/env bash
# Remakes docs/screenshot.png: a busy game painted by the real renderer on the headless video
# driver, converted from raw RGBA with ImageMagick. The build folder may be given as the first
# argument; it defaults to build/test, the folder scripts/test.sh builds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target kolvex_screenshot
raw=$(mktemp)
trap 'rm -f "$raw"' EXIT
"$build/tools/kolvex_screenshot" "$raw"
mkdir -p docs
convert -size 480x480 -depth 8 "rgba:$raw" -strip docs/screenshot.png
echo "docs/screenshot.png"
