#!/usr/bin/env bash
# The committed icons are exactly what scripts/make_icon.sh draws now, so an edit of the
# drawing cannot ship with stale pictures.
# Usage: check_icon.sh <source dir>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$1
committed=$source_dir/data/icons

bash "$source_dir/scripts/make_icon.sh" "$scratch/icons" >"$scratch/make.log" 2>&1 || {
  cat "$scratch/make.log" >&2
  fail "scripts/make_icon.sh failed"
  finish
}
(cd "$committed" && find . -type f | sort) >"$scratch/committed"
(cd "$scratch/icons" && find . -type f | sort) >"$scratch/drawn"
same_files "icon files" "$scratch/drawn" "$scratch/committed"

while read -r icon; do
  case $icon in
    *.png)
      # Compared by pixels: the same picture may be stored with other compression settings,
      # and ImageMagick's point releases shade the anti-aliased corners of the rounded tile
      # differently (by up to an eighth of full scale between two bookworm updates). A moved
      # cell or a changed colour is far beyond the 20% allowed here. compare's status says
      # whether they match (0), differ (1) or could not be read (2); the count it prints is only
      # for the message, as its form changes between releases ("0", "0 (0)").
      differing=$(compare -metric AE -fuzz 20% "$committed/$icon" "$scratch/icons/$icon" null: 2>&1)
      case $? in
        0) ;;
        1) fail "$icon differs from what the script draws ($differing pixels)" ;;
        *) fail "compare could not compare $icon: $differing" ;;
      esac
      ;;
    *) cmp -s "$committed/$icon" "$scratch/icons/$icon" || fail "$icon differs from what the script writes" ;;
  esac
done <"$scratch/drawn"

finish
