#!/usr/bin/env bash
# The compiler refuses SDL outside the framework: a file that includes an SDL header is compiled
# with the include path of each folder's library. Only the framework's finds the real headers;
# every other folder meets the stand-ins that stop the build.
#
#   check_sdl_refused.sh <compiler> <folder>=<include dirs, ;-separated>...
set -euo pipefail
compiler=$1
shift

status=0
for entry in "$@"; do
  folder=${entry%%=*}
  flags=()
  IFS=';' read -r -a dirs <<<"${entry#*=}"
  for dir in "${dirs[@]}"; do
    [ -n "$dir" ] && flags+=("-I$dir")
  done
  headers="SDL2/SDL.h SDL2/SDL_mixer.h SDL2/SDL_ttf.h"
  if [ "$folder" = framework ]; then
    # The real headers, all three in one file, so that SDL's own headers, which each of them
    # includes, are parsed once.
    if ! output=$(printf '#include <%s>\n' $headers | "$compiler" -std=c++20 -fsyntax-only "${flags[@]}" -x c++ - 2>&1); then
      echo "framework: <$headers> do not compile:"
      echo "$output"
      status=1
    fi
    continue
  fi
  for header in $headers; do
    if output=$(printf '#include <%s>\n' "$header" | "$compiler" -std=c++20 -fsyntax-only "${flags[@]}" -x c++ - 2>&1); then
      echo "$folder: <$header> compiles"
      status=1
    elif [[ "$output" != *"only src/framework includes SDL"* ]]; then
      echo "$folder: <$header> fails, but not at the stand-in:"
      echo "$output"
      status=1
    fi
  done
done
exit $status
