#!/usr/bin/env bash
# Installs the build into a staging folder under an unusual prefix and checks the tree: exactly
# the program (in the folder the build was configured with), the menu entry, the icons, the
# manual page, the metainfo file, the changelog and the copyright notice, all below the prefix
# inside DESTDIR, and each of them what its name says.
# Usage: check_install_tree.sh <build dir>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$1

destdir=$scratch/stage
prefix=/opt/kolvex-check
install_into "$build" "$destdir" "$prefix"
root=$destdir$prefix
bindir=$(cache_value "$build" KOLVEX_INSTALL_BINDIR)
[ -n "$bindir" ] || fail "the build's cache has no KOLVEX_INSTALL_BINDIR"

expected_files "$bindir" | sort >"$scratch/expected"
# Everything the install wrote, wherever it went: a file outside the prefix is a fault too.
(cd "$destdir" && find . ! -type d | sed 's|^\./||' | sort) >"$scratch/written"
sed "s|^|${prefix#/}/|" "$scratch/expected" | sort >"$scratch/expected_in_destdir"
same_files "installed tree" "$scratch/expected_in_destdir" "$scratch/written"

program=$root/$bindir/kolvex
if [ -x "$program" ] && file -b "$program" | grep -q '^ELF .* executable'; then :; else
  fail "$bindir/kolvex is not an executable program: $(file -b "$program" 2>&1)"
fi

for size in "${icon_sizes[@]}"; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/kolvex.png
  kind=$(file -b "$icon" 2>&1)
  case $kind in
    "PNG image data, $size x $size, "*) ;;
    *) fail "icon for ${size}x${size} is not a PNG of that size: $kind" ;;
  esac
done
svg=$root/share/icons/hicolor/scalable/apps/kolvex.svg
grep -q '<svg ' "$svg" 2>/dev/null || fail "the scalable icon is not an SVG picture"

if gzip -t "$root/share/man/man6/kolvex.6.gz" 2>/dev/null; then
  # Unpacked first: with pipefail, a grep -q that stops reading early could fail the pipe.
  gzip -dc "$root/share/man/man6/kolvex.6.gz" >"$scratch/kolvex.6"
  grep -q '^\.TH KOLVEX 6 ' "$scratch/kolvex.6" || fail "the manual page is not a section 6 page of kolvex"
  grep -q '@PROJECT_VERSION@' "$scratch/kolvex.6" && fail "the manual page still holds the version placeholder"
else
  fail "the manual page is not gzip-compressed"
fi

grep -q 'DejaVu' "$root/share/doc/kolvex/copyright" 2>/dev/null ||
  fail "the copyright notice does not name the font the program carries"

# The changelog's format and contents have a check of their own; here it must be one.
if gzip -t "$root/share/doc/kolvex/changelog.gz" 2>/dev/null; then
  gzip -dc "$root/share/doc/kolvex/changelog.gz" >"$scratch/changelog"
  grep -q '^kolvex (' "$scratch/changelog" || fail "the changelog has no entry for kolvex"
else
  fail "the changelog is not gzip-compressed"
fi
metainfo=$root/share/metainfo/$app_id.metainfo.xml
grep -q '<component type="desktop-application">' "$metainfo" 2>/dev/null ||
  fail "the metainfo file does not describe a desktop application"
grep -q '@[A-Z_]*@' "$metainfo" 2>/dev/null && fail "the metainfo file still holds a placeholder"

finish
