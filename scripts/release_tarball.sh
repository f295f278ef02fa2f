#!/usr/bin/env bash
# Makes the release tarball of a version tag: kolvex-<version>.tar.xz, holding the tag's files
# under kolvex-<version>/, made by git archive. The same tag gives the same bytes on every run
# and every machine: git archive dates every file with the tag's commit, and xz runs in one
# thread. The tarball builds without git, with cmake or as a Debian package (dpkg-buildpackage
# dates the package by debian/changelog, which it carries).
# Usage: scripts/release_tarball.sh [tag [out dir]]
#   tag      defaults to v<version>, the version of the newest entry of debian/changelog
#   out dir  defaults to the current folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n '1s/^kolvex (\([^)]*\)).*/\1/p' "$root/debian/changelog")
tag=${1:-v$version}
out=${2:-.}

if ! git -C "$root" rev-parse -q --verify "refs/tags/$tag^{commit}" >/dev/null; then
  echo "release_tarball.sh: there is no tag $tag; make it on the release's commit first:" >&2
  echo "    git tag -a $tag -m \"Kolvex ${tag#v}\"" >&2
  exit 1
fi
# The tag names the version that its own debian/changelog and CMakeLists.txt give.
tagged=$(git -C "$root" show "$tag:debian/changelog" | sed -n '1s/^kolvex (\([^)]*\)).*/\1/p')
if [ "v$tagged" != "$tag" ]; then
  echo "release_tarball.sh: $tag's debian/changelog is for version '$tagged'" >&2
  exit 1
fi
if ! git -C "$root" show "$tag:CMakeLists.txt" | grep -q "^project(kolvex VERSION $tagged "; then
  echo "release_tarball.sh: $tag's CMakeLists.txt does not give version $tagged" >&2
  exit 1
fi

name=kolvex-$tagged
mkdir -p "$out"
git -C "$root" archive --format=tar --prefix="$name/" "$tag" | xz -6 -T1 >"$out/$name.tar.xz.part"
mv "$out/$name.tar.xz.part" "$out/$name.tar.xz"
echo "$out/$name.tar.xz"
