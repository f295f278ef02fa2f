#!/usr/bin/env bash
# Draws the Kolvex icon: a T piece about to drop into the one gap of a nearly full bottom row,
# its grey ghost already sitting in the gap, in the game's own piece colours on a dark tile.
#
# Writes the hicolor theme tree that the install step copies:
#   <out>/hicolor/<n>x<n>/apps/kolvex.png for every size below, and
#   <out>/hicolor/scalable/apps/kolvex.svg from the same cell table.
# Usage: scripts/make_icon.sh [out]   (default: data/icons next to this script's folder).
# Needs ImageMagick's convert. The PNGs carry no time stamps, so running it again changes
# nothing unless the drawing did.
set -euo pipefail

out=${1:-"$(cd "$(dirname "$0")/.." && pwd)/data/icons"}
sizes=(16 24 32 48 64 128 256)

# Eight by eight cells, row 0 at the top. Letters are piece kinds, g is the ghost, . is empty.
picture=(
  "........"
  "...T...."
  "..TTT..."
  "........"
  ".......I"
  ".J.....I"
  ".J.g.OOI"
  "JJgggOOI"
)

colour_of() {
  case $1 in
    I) echo "#00ffff" ;;
    J) echo "#0000ff" ;;
    L) echo "#ff8000" ;;
    O) echo "#ffff00" ;;
    S) echo "#00ff00" ;;
    T) echo "#ff00ff" ;;
    Z) echo "#ff0000" ;;
    g) echo "#646464" ;;
  esac
}

tile_colour="#14141c"
border_colour="#ffffff"

# Prints "x y width colour" for every filled cell of a square of the given size in pixels.
# From 32 pixels on the cells sit inside a margin, clear of the tile's rounded corners, with a
# gap between them; below that both would eat most of each cell.
cells() {
  local size=$1 cell margin gap=0 row col letter
  if [ "$size" -ge 32 ]; then
    cell=$((size * 7 / 64))
    gap=$((cell / 8 > 1 ? cell / 8 : 1))
  else
    cell=$((size / 8))
  fi
  margin=$(((size - 8 * cell) / 2))
  for row in 0 1 2 3 4 5 6 7; do
    for col in 0 1 2 3 4 5 6 7; do
      letter=${picture[$row]:$col:1}
      [ "$letter" = "." ] && continue
      echo "$((margin + col * cell + gap)) $((margin + row * cell + gap)) $((cell - 2 * gap)) $(colour_of "$letter")"
    done
  done
}

draw_png() {
  local size=$1 file=$2 radius=$(($1 / 16)) border=$(($1 / 64))
  local -a draw=()
  # The tile: rounded corners, and a thin light rim from 48 pixels on, where it stays crisp.
  if [ "$border" -ge 1 ]; then
    draw+=(-fill "$border_colour" -draw "roundrectangle 0,0 $((size - 1)),$((size - 1)) $radius,$radius")
    draw+=(-fill "$tile_colour" -draw "roundrectangle $border,$border $((size - 1 - border)),$((size - 1 - border)) $radius,$radius")
  else
    draw+=(-fill "$tile_colour" -draw "roundrectangle 0,0 $((size - 1)),$((size - 1)) $radius,$radius")
  fi
  draw+=(+antialias)
  local x y w colour
  while read -r x y w colour; do
    draw+=(-fill "$colour" -draw "rectangle $x,$y $((x + w - 1)),$((y + w - 1))")
  done < <(cells "$size")
  convert -size "${size}x${size}" xc:none "${draw[@]}" -strip \
    -define png:exclude-chunks=date,time,tIME "PNG32:$file"
}

draw_svg() {
  local file=$1 size=256
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$size\" height=\"$size\" viewBox=\"0 0 $size $size\">"
    echo "  <rect x=\"0\" y=\"0\" width=\"$size\" height=\"$size\" rx=\"16\" fill=\"$border_colour\"/>"
    echo "  <rect x=\"4\" y=\"4\" width=\"$((size - 8))\" height=\"$((size - 8))\" rx=\"14\" fill=\"$tile_colour\"/>"
    local x y w colour
    while read -r x y w colour; do
      echo "  <rect x=\"$x\" y=\"$y\" width=\"$w\" height=\"$w\" fill=\"$colour\"/>"
    done < <(cells "$size")
    echo '</svg>'
  } >"$file"
}

for size in "${sizes[@]}"; do
  mkdir -p "$out/hicolor/${size}x${size}/apps"
  draw_png "$size" "$out/hicolor/${size}x${size}/apps/kolvex.png"
done
mkdir -p "$out/hicolor/scalable/apps"
draw_svg "$out/hicolor/scalable/apps/kolvex.svg"
