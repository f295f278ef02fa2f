# Helpers shared by the packaging checks. Each check sources this file and calls `fail` for
# every fault it finds, so that one run reports all of them; `finish` turns them into the exit
# status.

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# CTest takes this status for a skipped test (SKIP_RETURN_CODE in tests.cmake).
skip() {
  echo "SKIPPED: $*"
  exit 77
}

# The id the menu entry and the metainfo file are named for (KOLVEX_APP_ID in cmake/install.cmake).
app_id=invalid.quorbelt.kolvex

# cache_value <build dir> <name>: a variable of the build's CMake cache, such as the folder the
# program is installed to (KOLVEX_INSTALL_BINDIR) or the maintainer (KOLVEX_MAINTAINER).
cache_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# Every file an install puts down, relative to the installation prefix, with the program in
# the given folder (games in the package).
icon_sizes=(16 24 32 48 64 128 256)
expected_files() {
  echo "$1/kolvex"
  echo "share/applications/$app_id.desktop"
  echo share/doc/kolvex/changelog.gz
  echo share/doc/kolvex/copyright
  local size
  for size in "${icon_sizes[@]}"; do
    echo "share/icons/hicolor/${size}x${size}/apps/kolvex.png"
  done
  echo share/icons/hicolor/scalable/apps/kolvex.svg
  echo share/man/man6/kolvex.6.gz
  echo "share/metainfo/$app_id.metainfo.xml"
}

# A scratch folder removed when the check ends, whatever way it ends.
scratch=$(mktemp -d)
cleanups=("rm -rf '$scratch'")
at_exit() {
  local i
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[$i]}" || true; done
}
trap at_exit EXIT

# install_into <build dir> <destdir> <prefix>: the same `cmake --install` a player or a
# packager runs, into a staging folder.
install_into() {
  DESTDIR=$2 cmake --install "$1" --prefix "$3" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log" >&2
    fail "cmake --install into DESTDIR=$2 with prefix $3 failed"
    finish
  }
}

# Compares two sorted lists of paths and names what is missing and what is extra.
same_files() {
  local what=$1 expected=$2 actual=$3 path
  while read -r path; do fail "$what: missing $path"; done < <(comm -23 "$expected" "$actual")
  while read -r path; do fail "$what: unexpected $path"; done < <(comm -13 "$expected" "$actual")
}
