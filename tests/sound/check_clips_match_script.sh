#!/usr/bin/env bash
# The committed clips are byte for byte what assets/make_clips.sh makes now, so an edit of the
# synthesis cannot ship with stale sounds, and the levels checked are the script's.
# Usage: check_clips_match_script.sh <source dir>
set -euo pipefail
source_dir=$1
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

bash "$source_dir/assets/make_clips.sh" "$scratch"
status=0
for clip in music move rotate line_clear lock; do
  if ! cmp -s "$source_dir/assets/$clip.ogg" "$scratch/$clip.ogg"; then
    echo "assets/$clip.ogg differs from what assets/make_clips.sh makes" >&2
    status=1
  fi
done
exit $status
