#!/usr/bin/env bash
# Makes the five clips of the game: synth_clips.py computes them as WAV, oggenc encodes them
# to Ogg Vorbis (2 channels, 44 100 Hz) next to this script. The fixed stream serials keep the
# files the same from run to run. Needs python3 and vorbis-tools (oggenc).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 "$here/synth_clips.py" "$work"

serial=4101
for clip in music move rotate line_clear lock; do
  quality=3
  [ "$clip" = music ] && quality=4
  oggenc --quiet --quality "$quality" --serial "$serial" --discard-comments -o "$here/$clip.ogg" "$work/$clip.wav"
  serial=$((serial + 1))
done
