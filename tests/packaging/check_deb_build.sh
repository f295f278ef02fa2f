#!/usr/bin/env bash
# The Debian package that scripts/build_package.sh built as the README's Install section does,
# from the release tarball that scripts/release_tarball.sh made of the source as it is now:
# dpkg-buildpackage -us -uc, unit tests included, in a tree with no git. Checks the tarball, made
# twice, and the source and binary package it gave: kolvex_<version>.dsc and .tar.xz,
# kolvex_<version>_<arch>.deb of exactly the installed files with the program in usr/games,
# stripped and hardened (hardening-check), drawing with the font of fonts-dejavu-core instead
# of a copy of its own (and stopping with a message where that file is missing), depending on
# that package and on the libraries dpkg-shlibdeps found, and naming the home page. The release
# tarball must come out the same twice.
# Usage: check_deb_build.sh <package dir> <source dir> <version>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
out=$1
source_dir=$2
version=$3

built_packages "$out" "$source_dir" "$version"
release=$out/kolvex-$version.tar.xz
# Read from a process substitution, not a pipe, so that the failures count in this shell.
while read -r stray; do
  fail "the release tarball has $stray outside kolvex-$version/"
done < <(tar -tJf "$release" | grep -v "^kolvex-$version/" | head -n 3)
tar -tJf "$release" | grep -q "^kolvex-$version/\.git\(/\|$\)" && fail "the release tarball holds a .git"
if [ ! -f "$out/again/kolvex-$version.tar.xz" ]; then
  fail "no second release tarball in $out/again"
elif ! cmp -s "$release" "$out/again/kolvex-$version.tar.xz"; then
  fail "two release tarballs of the same tag differ"
fi

arch=$(dpkg --print-architecture)
for file in kolvex_$version.dsc kolvex_$version.tar.xz kolvex_${version}_$arch.deb kolvex_${version}_$arch.changes; do
  [ -f "$out/a/$file" ] || fail "dpkg-buildpackage wrote no $file"
done
package=$out/a/kolvex_${version}_$arch.deb
[ -f "$package" ] || finish
grep -q -- '-L unit' "$out/a/build.log" && grep -q '100% tests passed' "$out/a/build.log" ||
  fail "the build did not run the unit tests, or they did not all pass"

field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Package)" = kolvex ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', expected $version"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)', expected games"
homepage=$(sed -n 's/^Homepage: //p' "$source_dir/debian/control")
[ -n "$homepage" ] && [ "$(field Homepage)" = "$homepage" ] || fail "Homepage is '$(field Homepage)', debian/control says '$homepage'"

depends=$(field Depends)
[[ ", $depends," == *", fonts-dejavu-core,"* ]] || fail "Depends lacks fonts-dejavu-core: $depends"

expected_files games | sed 's|^|usr/|' | sort >"$scratch/expected"
dpkg-deb -c "$package" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||' | sort >"$scratch/listed"
same_files "package contents" "$scratch/expected" "$scratch/listed"

dpkg-deb -x "$package" "$scratch/unpacked" || fail "dpkg-deb cannot unpack the package"
program=$scratch/unpacked/usr/games/kolvex
file -b "$program" | grep -q ', stripped' || fail "the packaged program is not stripped: $(file -b "$program" 2>&1)"
# Every library the program links must be a dependency, each found by dpkg-shlibdeps with a
# version: the package that holds each library, named as this release names it (toml++'s is
# libtomlplusplus3 on Debian 12 and libtomlplusplus3t64 after the 64-bit time move). The font
# is named by hand, since no library leads to it.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
needed=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || fail "objdump finds no library that the packaged program links"
for soname in $needed; do
  owner=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | sed 's/:.*//' | sort -u)
  if [ -z "$owner" ] || [ "$(wc -l <<<"$owner")" -ne 1 ]; then
    fail "no one package holds $soname, which the packaged program links: '$owner'"
    continue
  fi
  [[ ", $depends" == *", $owner (>= "* ]] || fail "Depends lacks a versioned $owner (for $soname): $depends"
done
# The five protections Debian's hardening=+all gives. Debian's C start-up files carry no
# control-flow protection marks, so no program built there can have them. Newer hardening-checks
# also look for branch protection, but know only ARM64's mark for it: elsewhere they say no to
# every program, so that check is left out where the tool has it and the machine is not ARM64.
hardening_options=(--nocfprotection)
# (The help is read whole first: grep -q stopping early would end the tool by SIGPIPE, and
# pipefail count that as no.)
hardening_help=$(hardening-check --help 2>&1)
if grep -q -- '--nobranchprotection' <<<"$hardening_help" && [ "$arch" != arm64 ]; then
  hardening_options+=(--nobranchprotection)
fi
if ! hardening-check "${hardening_options[@]}" "$program" >"$scratch/hardening" 2>&1; then
  fail "hardening-check ${hardening_options[*]}: $(cat "$scratch/hardening")"
fi
for protection in 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' 'Read-only relocations' 'Immediate binding'; do
  grep -q "^ $protection: yes" "$scratch/hardening" || fail "hardening-check does not find '$protection': $(cat "$scratch/hardening")"
done
# The font is read from its file at run time: the program names the file and holds none of
# its bytes.
font=$(sed -n 's/^KOLVEX_FONT_FILE:[A-Z]*=//p' "$out/a/kolvex-$version"/obj-*/CMakeCache.txt)
grep -qaF "$font" "$program" || fail "the packaged program does not name the font file $font"
python3 - "$font" "$program" <<'PY' || fail "the packaged program carries a copy of the font"
import sys
font, program = (open(name, "rb").read() for name in sys.argv[1:])
sys.exit(font[4096:4160] in program)
PY
# Without the font package's file the program stops at once, naming the file, with status 1.
# The file is hidden in a mount namespace of the check's own, which needs root and a system
# that allows one (a plain chroot, whose root is no mount point, does not).
mkdir -p "$scratch/mount_probe"
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null &&
   unshare -m sh -c 'mount -t tmpfs tmpfs "$1"' sh "$scratch/mount_probe" 2>/dev/null; then
  mkdir -p "$scratch/config"
  XDG_CONFIG_HOME=$scratch/config SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    unshare -m sh -c 'mount -t tmpfs tmpfs "$(dirname "$1")" && exec timeout 20 "$2"' sh "$font" "$program" \
    >"$scratch/no_font.out" 2>"$scratch/no_font.err"
  status=$?
  [ "$status" -eq 1 ] || fail "without the font file the packaged program ended with status $status"
  [ "$(cat "$scratch/no_font.err")" = "Error: Could not open font file $font: No such file or directory" ] ||
    fail "without the font file the packaged program said '$(cat "$scratch/no_font.err")'"
else
  echo "note: the run without the font file is left out: no private mount namespace here" >&2
fi

finish
