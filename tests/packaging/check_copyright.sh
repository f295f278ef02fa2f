#!/usr/bin/env bash
# The installed copyright file is debian/copyright, the one the Debian package ships too. It is
# in Debian's machine-readable format, every licence it names has its text in it, every Files
# pattern names files that are in the source, and it says what the program is made of: our own
# files under the MIT licence (Debian's name Expat) with the very text of LICENSE, and the
# notices of the two works compiled into it, the DejaVu Serif font and the headers of toml++.
# Usage: check_copyright.sh <build dir> <source dir>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
source_dir=$2

install_into "$build" "$scratch/stage" /usr
copyright=$scratch/stage/usr/share/doc/kolvex/copyright
[ -f "$copyright" ] || { fail "no copyright file installed"; finish; }
cmp -s "$copyright" "$source_dir/debian/copyright" || fail "the installed copyright file is not debian/copyright"

# The file as one line per field: <paragraph>|<field>|<first line>|<text of the other lines>,
# the text with its lines joined by spaces and a lone "." for an empty line. Faults of the
# format itself are printed as "FORMAT|<line>|<what>".
awk '
  function flush() {
    if (field != "") print paragraph "|" field "|" first "|" rest
    field = ""
  }
  BEGIN { paragraph = 1 }
  /^[ \t]*$/ { flush(); if (seen) { paragraph++; seen = 0 }; next }
  /^[ \t]/ {
    if (field == "") { print "FORMAT|" NR "|a continuation line with no field before it"; next }
    line = $0; sub(/^[ \t]+/, "", line)
    rest = rest (rest == "" ? "" : " ") line
    next
  }
  /^[A-Za-z][A-Za-z0-9-]*:/ {
    flush(); seen = 1
    field = $0; sub(/:.*/, "", field)
    first = $0; sub(/^[^:]*:[ \t]*/, "", first)
    rest = ""
    if (fields[paragraph, field]++) print "FORMAT|" NR "|field " field " given twice in one paragraph"
    next
  }
  { print "FORMAT|" NR "|neither a field nor a continuation line" }
  END { flush() }' "$copyright" >"$scratch/fields"

while IFS='|' read -r _ line what; do
  fail "copyright line $line: $what"
done < <(grep '^FORMAT|' "$scratch/fields")

# value <paragraph> <field>: the first line of a field; text <paragraph> <field>: the rest.
value() { awk -F'|' -v p="$1" -v f="$2" '$1 == p && $2 == f { print $3 }' "$scratch/fields"; }
text() { awk -F'|' -v p="$1" -v f="$2" '$1 == p && $2 == f { print $4 }' "$scratch/fields"; }
has() { awk -F'|' -v p="$1" -v f="$2" '$1 == p && $2 == f { found = 1 } END { exit !found }' "$scratch/fields"; }
paragraphs=$(awk -F'|' '$1 != "FORMAT" { print $1 }' "$scratch/fields" | sort -nu)

[ "$(value 1 Format)" = https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/ ] ||
  fail "the first paragraph does not name the format 1.0 in its Format field"
[ "$(value 1 Upstream-Name)" = Kolvex ] || fail "Upstream-Name is '$(value 1 Upstream-Name)'"

# Which paragraph covers which files, and the licences given with a text.
declare -A covers with_text
for p in $paragraphs; do
  [ "$p" = 1 ] && continue
  if has "$p" Files; then
    covers[$(value "$p" Files)]=$p
    for field in Copyright License; do
      has "$p" "$field" || fail "the paragraph for files '$(value "$p" Files)' has no $field field"
    done
  elif ! has "$p" License; then
    fail "paragraph $p is neither for files nor a licence"
  fi
  if has "$p" License && [ -n "$(text "$p" License)" ]; then
    with_text[$(value "$p" License)]=$(text "$p" License)
  fi
done
# Every licence named must have its text somewhere in the file.
for p in $paragraphs; do
  license=$(value "$p" License)
  [ -z "$license" ] || [ -n "${with_text[$license]:-}" ] || fail "the licence '$license' is named but its text is not given"
done

# Our own files: the MIT licence, word for word as in LICENSE.
ours=${covers['*']:-}
if [ -z "$ours" ]; then
  fail "no paragraph for Files: *"
else
  [ "$(value "$ours" License)" = Expat ] || fail "our files are under '$(value "$ours" License)', not Expat"
  [[ "$(value "$ours" Copyright) $(text "$ours" Copyright)" == *"2026 Quorbelt"* ]] ||
    fail "our files' Copyright does not name 2026 Quorbelt"
fi
# LICENSE from its permission notice on, one line, paragraphs marked with "." as above.
license_text=$(awk '/^Permission is hereby granted/ { on = 1 } on { print ($0 == "" ? "." : $0) }' "$source_dir/LICENSE" | paste -sd ' ')
[ -n "$license_text" ] || fail "LICENSE has no permission notice"
[ "${with_text[Expat]:-}" = "$license_text" ] || fail "the Expat text differs from the MIT licence in LICENSE"
grep -qx 'Copyright (c) 2026 Quorbelt' "$source_dir/LICENSE" || fail "LICENSE does not say Copyright (c) 2026 Quorbelt"

# Each Files pattern must match a file of the source, where * matches any characters, slashes
# too; a pattern for a file of another package describes nothing of ours.
(cd "$source_dir" && find . -type f ! -path './.git/*' ! -path './build*' ! -path './obj-*' | sed 's|^\./||') >"$scratch/source_files"
for pattern in "${!covers[@]}"; do
  set -f
  read -ra ones <<<"$pattern"
  set +f
  for one in "${ones[@]}"; do
    regex=$(printf '%s' "$one" | sed 's/[.[\^$+(){}|]/\\&/g; s/\*/.*/g; s/?/./g')
    grep -qE "^$regex\$" "$scratch/source_files" || fail "the Files pattern '$one' matches no file of the source"
  done
done

# The font a plain build embeds: its licence, with the notice that licence wants in every copy.
font_licence=${with_text[bitstream-vera]:-}
[[ $font_licence == *"shall be included in all copies of one or more of the Font Software typefaces."* ]] ||
  fail "the copyright file lacks the text of the Bitstream Vera licence, DejaVu Serif's"
grep -q 'Copyright (c) 2003 by Bitstream, Inc.' "$copyright" || fail "the copyright file lacks the font's notice, Copyright (c) 2003 by Bitstream, Inc."
grep -q 'DejaVu Serif' "$copyright" || fail "the copyright file does not name DejaVu Serif"

# toml++: MIT too, with its author's notice.
grep -q 'Copyright (c) Mark Gillard' "$copyright" || fail "the copyright file lacks toml++'s notice, Copyright (c) Mark Gillard"

finish
