#!/usr/bin/env bash
# Checks that includes between the source folders point one way only:
# app -> controls, render -> game -> sound -> framework; app and controls -> settings;
# every folder may use the framework, and only the framework includes SDL.
set -euo pipefail
src="$1/src"

# The folders each folder may include from, besides itself.
declare -A allowed=(
  [framework]=""
  [sound]="framework"
  [settings]="framework"
  [game]="sound framework"
  [controls]="game sound settings framework"
  [render]="game sound framework"
  [app]="controls render game sound settings framework"
)

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$src/$folder" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"${line#*:}")
    [ "$target" = "$folder" ] && continue
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "${file#"$src/"}: $folder may not include from $target"
      status=1
    fi
  done < <(grep -H -E '^[[:space:]]*#include[[:space:]]*"[^/"]+/' "$src/$folder"/*.h "$src/$folder"/*.cpp 2>/dev/null || true)
  if [ "$folder" != framework ]; then
    if grep -n -E '^[[:space:]]*#include[[:space:]]*[<"](SDL2?/)?SDL' "$src/$folder"/*.h "$src/$folder"/*.cpp 2>/dev/null; then
      echo "only the framework includes SDL"
      status=1
    fi
  fi
done
exit $status
