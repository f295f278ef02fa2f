#!/usr/bin/env bash
# Builds the Debian package from the release tarball of the source as it is now, edits not yet
# committed included, for the packaging checks to read (scripts/test.sh runs this before the
# tests; ctest builds nothing). In <out dir>:
#   kolvex-<version>.tar.xz        the release tarball, made by scripts/release_tarball.sh
#   again/kolvex-<version>.tar.xz  the same made a second time, to be compared with the first
#   a/                             dpkg-buildpackage -us -uc of the tarball, unit tests
#                                  included, as the README's Install section builds it
#   b/a/longer/path/to/build/in/   a second build of it in a longer path, without the tests
#                                  (the nocheck profile), to be compared with the first
# Each build's log is build.log in its folder. When a step fails, the script prints why (for a
# build, the end of its log) and stops with a non-zero status.
# Usage: scripts/build_package.sh [-j <jobs>] <out dir>
#   jobs  how many compilers and tests run at once; defaults to the number of processors
#   out   a new folder, or one this script made before (it is emptied first), outside the
#         source or in an ignored folder of it such as build/package
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/package_lib.sh"

jobs=$(nproc)
if [ "${1:-}" = -j ]; then
  jobs=${2:?build_package.sh: -j needs a number}
  shift 2
fi
[ $# -eq 1 ] || { echo "usage: scripts/build_package.sh [-j <jobs>] <out dir>" >&2; exit 2; }
out=$(realpath -m "$1")
marker=$out/.kolvex-packages

# The folder is emptied first, so it must be one of ours, and the source's files as copied for
# the tarball must not include it.
if [ -d "$out" ] && [ -n "$(ls -A "$out")" ] && [ ! -e "$marker" ]; then
  echo "build_package.sh: $out holds files this script did not make; give a new or empty folder" >&2
  exit 1
fi
case $root/ in
  "$out"/*) echo "build_package.sh: $out holds the source itself" >&2; exit 1 ;;
esac
case $out/ in
  "$root"/*)
    if git -C "$root" rev-parse --show-toplevel >/dev/null 2>&1 && ! git -C "$root" check-ignore -q "$out/"; then
      echo "build_package.sh: $out is a folder of the source that git does not ignore; the tarball would take it in" >&2
      exit 1
    fi ;;
esac

version=$(package_version "$root")
[ -n "$version" ] || { echo "build_package.sh: no version in the first line of debian/changelog" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -rf "$out"
mkdir -p "$out"
touch "$marker"
start=$SECONDS
# Both tarballs are made before either is put in the out folder, so that neither copy of the
# source can see the other.
mkdir -p "$work/first" "$work/again"
release=$(make_release "$root" "$work/first" "$version" "$work")
again=$(make_release "$root" "$work/again" "$version" "$work")
mv "$release" "$out/"
mkdir -p "$out/again"
mv "$again" "$out/again/"
release=$out/$(basename "$release")
echo "build_package.sh: release tarball $(basename "$release")"

build_package "$release" "$out/a" "$jobs"
echo "build_package.sh: built the package in $out/a, unit tests included, $((SECONDS - start)) s so far"
build_package "$release" "$out/b/a/longer/path/to/build/in" "$jobs" nocheck
echo "build_package.sh: built it again, without the tests, in $out/b/a/longer/path/to/build/in; $((SECONDS - start)) s in all"
