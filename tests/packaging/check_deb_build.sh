#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it: the file name kolvex_<version>_<arch>.deb,
# exactly the installed files under /usr with the program in usr/games, a stripped program,
# the maintainer the build was configured with, and dependencies that dpkg-shlibdeps worked
# out from the program's shared libraries.
# Leaves the package in <out dir> for the install check that follows.
# Usage: check_deb_build.sh <build dir> <out dir> <version>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
out=$2
version=$3

rm -rf "$out"
mkdir -p "$out"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log" >&2
  fail "cpack -G DEB failed"
  finish
fi

package=$out/kolvex_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$package" ]; then
  fail "no package named $(basename "$package"); cpack wrote: $(cd "$out" && ls ./*.deb 2>/dev/null)"
  finish
fi

field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Package)" = kolvex ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected $version"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)', expected games"
maintainer=$(cache_value "$build" KOLVEX_MAINTAINER)
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer is '$(field Maintainer)', expected '$maintainer'"

# Every library the program links must be a dependency, each found by dpkg-shlibdeps with a
# version; a hand-written list would have no version constraints.
depends=$(field Depends)
for library in libc6 libstdc++6 libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0; do
  [[ ", $depends" == *", $library (>= "* ]] || fail "Depends lacks a versioned $library: $depends"
done

expected_files games | sed 's|^|usr/|' | sort >"$scratch/expected"
dpkg-deb -c "$package" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||' | sort >"$scratch/listed"
same_files "package contents" "$scratch/expected" "$scratch/listed"

# Unpacked to look at the program inside.
dpkg-deb -x "$package" "$scratch/unpacked" || fail "dpkg-deb cannot unpack the package"
file -b "$scratch/unpacked/usr/games/kolvex" | grep -q ', stripped' ||
  fail "the packaged program is not stripped: $(file -b "$scratch/unpacked/usr/games/kolvex" 2>&1)"

finish
