#!/usr/bin/env bash
# Makes the five clips of the game: synth_clips.py computes them as WAV, oggenc encodes them
# to Ogg Vorbis (2 channels, 44 100 Hz), next to this script or into the folder given. The
# fixed stream serials keep the files the same from run to run, byte for byte. Needs python3
# and vorbis-tools (oggenc). clip_levels.py prints their levels and checks their balance.
# Usage: make_clips.sh [output folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 "$here/synth_clips.py" "$work"

mkdir -p "$out"
serial=4101
for clip in music move rotate line_clear lock; do
  quality=3
  [ "$clip" = music ] && quality=4
  oggenc --quiet --quality "$quality" --serial "$serial" --discard-comments -o "$out/$clip.ogg" "$work/$clip.wav"
  serial=$((serial + 1))
done
