#!/usr/bin/env bash
# A second build of the same release tarball, in another folder with a longer path and without
# the tests (the nocheck profile), gives byte for byte the same source and binary packages as
# the first: nothing of the build's folder, time or options gets into them, and nothing needs
# to be exported for that.
# Usage: check_reproducible.sh <out dir> <version>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
out=$1
version=$2
release=$out/kolvex-$version.tar.xz
[ -f "$release" ] || { fail "no release tarball at $release; check_deb_build.sh makes it"; finish; }

second=$out/b/a/longer/path/to/build/in
rm -rf "$out/b"
build_package "$release" "$second" nocheck
arch=$(dpkg --print-architecture)
for file in kolvex_$version.dsc kolvex_$version.tar.xz kolvex_${version}_$arch.deb; do
  if [ ! -f "$out/a/$file" ] || [ ! -f "$second/$file" ]; then
    fail "$file is missing from one of the builds"
  elif ! cmp -s "$out/a/$file" "$second/$file"; then
    fail "$file differs between the two builds"
  fi
done

finish
