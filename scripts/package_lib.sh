# shellcheck shell=bash
# The release tarball of the source as it is now, and the Debian package built from it. Sourced
# by scripts/build_package.sh, which builds them, and by the packaging checks, which read what
# it built and make sure that it is of the source as it is. Each function says on standard
# error what went wrong and returns a non-zero status.

# package_version <source dir>: the version of the newest entry of debian/changelog, the one
# scripts/release_tarball.sh tags and names the tarball for.
package_version() {
  sed -n '1s/^kolvex (\([^)]*\)).*/\1/p' "$1/debian/changelog"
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

# make_release <source dir> <out dir> <version> <work dir>: the release tarball of the source
# as it is now, made by scripts/release_tarball.sh from a tag v<version> in a scratch repository
# of its files under <work dir>; prints the tarball's path.
make_release() {
  local repo=$4/release-repo log=$4/release.log date
  rm -rf "$repo"
  copy_source "$1" "$repo" || { echo "could not copy the source in $1" >&2; return 1; }
  date=$(sed -n '0,/^ -- /s/^ -- .*>  //p' "$repo/debian/changelog")
  (
    cd "$repo" && export GIT_AUTHOR_DATE="$date" GIT_COMMITTER_DATE="$date" &&
      git init -q && git add -A &&
      git -c user.name=Release -c user.email=release@example.invalid commit -q -m "Kolvex $3" &&
      git -c user.name=Release -c user.email=release@example.invalid tag -a "v$3" -m "Kolvex $3"
  ) >"$log" 2>&1 || { cat "$log" >&2; echo "could not make a scratch repository tagged v$3" >&2; return 1; }
  bash "$repo/scripts/release_tarball.sh" "v$3" "$2" 2>>"$log" ||
    { cat "$log" >&2; echo "scripts/release_tarball.sh failed" >&2; return 1; }
}

# build_package <tarball> <folder> <jobs> [DEB_BUILD_OPTIONS]: unpacks the tarball in the folder
# and runs dpkg-buildpackage -us -uc there, with nothing of ours in the environment: no
# SOURCE_DATE_EPOCH, and no git to ask, since a tarball has none. Its log is <folder>/build.log;
# when the build fails, the end of the log is printed.
build_package() {
  mkdir -p "$2"
  tar -xf "$1" -C "$2" || { echo "cannot unpack $1" >&2; return 1; }
  local tree
  tree=$(find "$2" -mindepth 1 -maxdepth 1 -type d)
  (cd "$tree" && env -u SOURCE_DATE_EPOCH -u DEB_BUILD_PROFILES GIT_DIR=/nonexistent \
     DEB_BUILD_OPTIONS="${4:+$4 }parallel=$3" dpkg-buildpackage -us -uc ${4:+-P$4}) >"$2/build.log" 2>&1 || {
    tail -n 60 "$2/build.log" >&2
    echo "dpkg-buildpackage -us -uc ${4:+with $4 }failed in $2; its whole log is $2/build.log" >&2
    return 1
  }
}

# release_differs <tarball> <source dir> <work dir>: names, one a line, every file in which the
# release tarball and the source as it is now differ, and returns 0 when there is one; returns 1
# when they hold the same files, byte for byte.
release_differs() {
  rm -rf "$3/released" "$3/current"
  mkdir -p "$3/released"
  tar -xf "$1" -C "$3/released" --strip-components=1 || { echo "cannot unpack $1"; return 0; }
  copy_source "$2" "$3/current" || { echo "cannot copy the source in $2"; return 0; }
  local differences
  differences=$(cd "$3" && LC_ALL=C diff -rq --no-dereference released current 2>&1)
  [ -n "$differences" ] || return 1
  sed -e 's#^Only in released: \(.*\)$#\1 (not in the source now)#' \
      -e 's#^Only in released/\(.*\): \(.*\)$#\1/\2 (not in the source now)#' \
      -e 's#^Only in current: \(.*\)$#\1 (new in the source)#' \
      -e 's#^Only in current/\(.*\): \(.*\)$#\1/\2 (new in the source)#' \
      -e 's#^Files released/\(.*\) and current/.* differ$#\1 (changed)#' <<<"$differences"
}
