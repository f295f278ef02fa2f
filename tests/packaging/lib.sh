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

# copy_source <source dir> <dest>: the source's files as they are now, edits not yet committed
# included, without build folders: git's list of them in a git tree, else every file but the
# top-level build*/ and obj-*/ folders.
copy_source() {
  mkdir -p "$2"
  if git -C "$1" rev-parse --show-toplevel >/dev/null 2>&1; then
    (cd "$1" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
      xargs -0 cp -a --parents -t "$2")
  else
    (cd "$1" && find . -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name 'obj-*' -exec cp -a -t "$2" {} +)
  fi
}

# make_release <source dir> <out dir> <version>: the release tarball of the source as it is
# now, made by scripts/release_tarball.sh from a tag v<version> in a scratch repository of its
# files; sets $release to its path.
make_release() {
  local repo=$scratch/release-repo
  rm -rf "$repo"
  copy_source "$1" "$repo"
  local date
  date=$(sed -n '0,/^ -- /s/^ -- .*>  //p' "$repo/debian/changelog")
  (
    cd "$repo" && export GIT_AUTHOR_DATE="$date" GIT_COMMITTER_DATE="$date" &&
      git init -q && git add -A &&
      git -c user.name=Release -c user.email=release@example.invalid commit -q -m "Kolvex $3" &&
      git -c user.name=Release -c user.email=release@example.invalid tag -a "v$3" -m "Kolvex $3"
  ) >"$scratch/release.log" 2>&1 || { cat "$scratch/release.log" >&2; fail "could not make a scratch repository tagged v$3"; finish; }
  release=$(bash "$repo/scripts/release_tarball.sh" "v$3" "$2" 2>>"$scratch/release.log") ||
    { cat "$scratch/release.log" >&2; fail "scripts/release_tarball.sh failed"; finish; }
}

# build_package <tarball> <folder> [DEB_BUILD_OPTIONS]: unpacks the tarball in the folder and
# runs dpkg-buildpackage -us -uc there, with nothing of ours in the environment: no
# SOURCE_DATE_EPOCH, and no git to ask, since a tarball has none. Its log is <folder>/build.log.
build_package() {
  mkdir -p "$2"
  tar -xf "$1" -C "$2" || { fail "cannot unpack $1"; finish; }
  local tree jobs
  tree=$(find "$2" -mindepth 1 -maxdepth 1 -type d)
  # It shares the machine with the tests that run beside it.
  jobs=$(nproc)
  [ "$jobs" -le 6 ] || jobs=6
  [ -e "$tree/.git" ] && fail "the release tarball holds a .git"
  (cd "$tree" && env -u SOURCE_DATE_EPOCH -u DEB_BUILD_PROFILES GIT_DIR=/nonexistent \
     DEB_BUILD_OPTIONS="${3:-} parallel=$jobs" dpkg-buildpackage -us -uc ${3:+-P$3}) >"$2/build.log" 2>&1 || {
    tail -n 60 "$2/build.log" >&2
    fail "dpkg-buildpackage -us -uc ${3:+with $3 }failed in $2"
    finish
  }
}
