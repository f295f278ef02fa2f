#!/usr/bin/env bash
# The installed menu entry, named for the game's id, passes desktop-file-validate without a
# word, starts `kolvex` from the path outside a terminal, and names an icon and a program that
# the install provides.
# Usage: check_desktop_entry.sh <build dir>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$1

destdir=$scratch/stage
prefix=/usr
install_into "$build" "$destdir" "$prefix"
root=$destdir$prefix
entry=$root/share/applications/$app_id.desktop
[ -f "$entry" ] || { fail "no menu entry at share/applications/$app_id.desktop"; finish; }

# desktop-file-validate prints errors, warnings and hints alike; any of them counts.
if ! desktop-file-validate "$entry" >"$scratch/validate" 2>&1 || [ -s "$scratch/validate" ]; then
  fail "desktop-file-validate: $(cat "$scratch/validate")"
fi

# The value of a key in the [Desktop Entry] group.
value() {
  awk -F= -v key="$1" '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$entry"
}

want=(
  "Type=Application"
  "Name=Kolvex"
  "Exec=kolvex"
  "Icon=kolvex"
  "Terminal=false"
  "StartupWMClass=kolvex"
)
for pair in "${want[@]}"; do
  key=${pair%%=*}
  [ "$(value "$key")" = "${pair#*=}" ] || fail "$key is '$(value "$key")', expected '${pair#*=}'"
done

comment=$(value Comment)
[ -n "$comment" ] || fail "the entry has no Comment"
[ "$(grep -c '^Comment=' "$entry")" -eq 1 ] || fail "the Comment is not one line"

categories=";$(value Categories)"
for category in Game BlocksGame; do
  case $categories in
    *";$category;"*) ;;
    *) fail "Categories '$(value Categories)' lacks $category" ;;
  esac
done

# Exec and Icon are names looked up on the path and in the icon theme: both must be there.
bindir=$(cache_value "$build" KOLVEX_INSTALL_BINDIR)
[ -x "$root/$bindir/$(value Exec)" ] ||
  fail "Exec names '$(value Exec)', which the install does not put in $bindir/"
icon=$(value Icon)
found=$(find "$root/share/icons/hicolor" -path "*/apps/$icon.png" -o -path "*/apps/$icon.svg" | wc -l)
[ "$found" -gt 0 ] || fail "Icon names '$icon', which is not in the installed hicolor theme"

finish
