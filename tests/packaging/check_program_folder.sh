#!/usr/bin/env bash
# Where `cmake --install` puts the program: games/ under Debian's two prefixes, /usr and
# /usr/local, whose games folders are on Debian's default path for users; bin/ under any other
# prefix; and wherever KOLVEX_INSTALL_BINDIR says when a packager or player sets it. Each case
# configures the source afresh and reads the folder off the install script.
# Usage: check_program_folder.sh <build dir> <source dir>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
source_dir=$2
generator=$(cache_value "$build" CMAKE_GENERATOR)

# <configure arguments>|<folder under the prefix>
cases=(
  "-DCMAKE_INSTALL_PREFIX=/usr|games"
  "-DCMAKE_INSTALL_PREFIX=/usr/local|games"
  "-DCMAKE_INSTALL_PREFIX=/opt/kolvex|bin"
  "-DCMAKE_INSTALL_PREFIX=/home/player/.local|bin"
  "-DCMAKE_INSTALL_PREFIX=/opt/kolvex -DKOLVEX_INSTALL_BINDIR=games|games"
  "-DCMAKE_INSTALL_PREFIX=/usr -DKOLVEX_INSTALL_BINDIR=bin|bin"
)
n=0
for case in "${cases[@]}"; do
  n=$((n + 1))
  read -ra arguments <<<"${case%|*}"
  want=${case##*|}
  tree=$scratch/tree$n
  if ! cmake -S "$source_dir" -B "$tree" -G "$generator" -DKOLVEX_TESTS=OFF -DKOLVEX_BENCHMARKS=OFF \
       "${arguments[@]}" >"$tree.log" 2>&1; then
    cat "$tree.log" >&2
    fail "configuring with ${case%|*} failed"
    continue
  fi
  # The install rule for the program, as cmake_install.cmake spells it.
  destination=$(grep -o 'file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/[^"]*" TYPE EXECUTABLE FILES "[^"]*/kolvex")' \
    "$tree/cmake_install.cmake" | sed 's|.*PREFIX}/\([^"]*\)".*|\1|')
  [ "$destination" = "$want" ] || fail "with ${case%|*} the program goes to '$destination', expected $want"
  rm -rf "$tree"
done

finish
