#!/usr/bin/env bash
# The second build of the release tarball that scripts/build_package.sh made, in another folder
# with a longer path and without the tests (the nocheck profile), gave byte for byte the same
# source and binary packages as the first: nothing of the build's folder, time or options gets
# into them, and nothing needs to be exported for that.
# Usage: check_reproducible.sh <package dir> <source dir> <version>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
out=$1
source_dir=$2
version=$3

built_packages "$out" "$source_dir" "$version"
second=$out/b/a/longer/path/to/build/in
arch=$(dpkg --print-architecture)
for file in kolvex_$version.dsc kolvex_$version.tar.xz kolvex_${version}_$arch.deb; do
  if [ ! -f "$out/a/$file" ] || [ ! -f "$second/$file" ]; then
    fail "$file is missing from one of the builds"
  elif ! cmp -s "$out/a/$file" "$second/$file"; then
    fail "$file differs between the two builds"
  fi
done

finish
