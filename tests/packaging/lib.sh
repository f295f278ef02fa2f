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
# program is installed to (KOLVEX_INSTALL_BINDIR) or the font file (KOLVEX_FONT_FILE).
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

# The release tarball and the package build, shared with scripts/build_package.sh: copy_source,
# make_release, build_package, release_differs.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/package_lib.sh"

# built_packages <package dir> <source dir> <version>: the check goes on only where
# scripts/build_package.sh built the packages in <package dir> from the source as it is now;
# a missing or older build is a failure, which names the command that builds it again.
built_packages() {
  local again="build them with scripts/build_package.sh $1 (scripts/test.sh does, before the tests)"
  [ -d "$1" ] || { fail "no packages in $1: $again"; finish; }
  local release=$1/kolvex-$3.tar.xz
  if [ ! -f "$release" ]; then
    fail "no release tarball kolvex-$3.tar.xz in $1 (there is: $(cd "$1" && ls -A | tr '\n' ' ')): $again"
    finish
  fi
  local changed
  if changed=$(release_differs "$release" "$2" "$scratch/source"); then
    fail "the packages in $1 were built from other source than $2 holds now; $again. What differs:"
    sed 's/^/  /' <<<"$changed" | head -n 20 >&2
    finish
  fi
}
