#!/usr/bin/env bash
# lintian, Debian's package checker, finds no error and no warning in the source and binary
# packages that scripts/build_package.sh made, read through their .changes file. Informational
# and pedantic tags are shown and may stay. An override, in the package or in debian/source,
# must say why, on a comment line right above it.
# Usage: check_lintian.sh <package dir> <source dir> <version>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
out=$1
source_dir=$2
version=$3

command -v lintian >/dev/null || { fail "lintian is not installed (scripts/setup.sh installs it)"; finish; }
built_packages "$out" "$source_dir" "$version"
changes=$out/a/kolvex_${version}_$(dpkg --print-architecture).changes
package=$out/a/kolvex_${version}_$(dpkg --print-architecture).deb
[ -f "$changes" ] || { fail "no $changes; scripts/build_package.sh makes it"; finish; }

# lintian says, on its standard error, that it does not like to run as root; that is all it
# says there unless it breaks.
lintian --display-info --pedantic --show-overrides "$changes" >"$scratch/lintian" 2>"$scratch/lintian.err"
status=$?
sed 's/^/  /' "$scratch/lintian"
grep -v 'running with root privileges is not recommended' "$scratch/lintian.err" >&2
[ "$status" -eq 0 ] || fail "lintian exited with status $status"
grep -qE '^[EW]: ' "$scratch/lintian" && fail "lintian reported errors or warnings"

dpkg-deb -x "$package" "$scratch/unpacked" || fail "dpkg-deb cannot unpack the package"
for overrides in "$scratch/unpacked/usr/share/lintian/overrides/kolvex" "$out/a/kolvex-$version/debian/source/lintian-overrides"; do
  [ -f "$overrides" ] || continue
  awk '/^#/ { reason = 1; next } /^[ \t]*$/ { reason = 0; next }
       { if (!reason) print; reason = 0 }' "$overrides" >"$scratch/unexplained"
  while read -r override; do fail "the lintian override '$override' gives no reason"; done <"$scratch/unexplained"
done

finish
