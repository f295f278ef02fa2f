#!/usr/bin/env bash
# debian/changelog is where every release is written down. dpkg reads it without a warning as
# kolvex at this version; the install ships it, compressed, as the package's changelog; and
# the metainfo's releases are made of it. The script that makes them is run on changelogs of
# our own: every entry, its date and its items come through, characters that XML treats
# specially included, and a changelog it cannot read stops it with the line at fault.
# Usage: check_changelog.sh <build dir> <source dir> <version>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
source_dir=$2
version=$3
changelog=$source_dir/debian/changelog

field() { dpkg-parsechangelog -l "$changelog" -S "$1" 2>>"$scratch/parse_warnings"; }
[ "$(field Source)" = kolvex ] || fail "the changelog is for '$(field Source)'"
[ "$(field Version)" = "$version" ] || fail "the changelog's newest version is '$(field Version)', the project's is $version"
[ -s "$scratch/parse_warnings" ] && fail "dpkg-parsechangelog warned: $(cat "$scratch/parse_warnings")"

install_into "$build" "$scratch/stage" /usr
if gzip -dc "$scratch/stage/usr/share/doc/kolvex/changelog.gz" >"$scratch/installed" 2>/dev/null; then
  cmp -s "$scratch/installed" "$changelog" || fail "the installed changelog is not debian/changelog"
else
  fail "no gzip-compressed changelog installed"
fi

# releases <changelog text> <version>: runs the script on the text; its output is in $scratch/gen.
releases() {
  rm -rf "$scratch/gen"
  mkdir -p "$scratch/gen"
  printf '%s' "$1" >"$scratch/gen/changelog"
  printf '<c>\n<releases>\n@KOLVEX_RELEASES@\n</releases>\n<url>@KOLVEX_SOURCE_URL@</url>\n</c>\n' >"$scratch/gen/template"
  python3 "$source_dir/cmake/metainfo.py" "$scratch/gen/changelog" "$2" "$scratch/gen/template" \
    "$scratch/gen/metainfo.xml" 'https://example.invalid/a?b&c' >"$scratch/gen/log" 2>&1
}

# Two releases, one of them with items that XML would garble, one signed in a time zone whose
# day is not UTC's.
two_releases='kolvex (2.1.0) unstable; urgency=medium

  * Rows clear with a flash; the flash is [short] & sweet, a <1/8> s "blink".
  * A continued item, whose second line
    goes on here.

 -- A Packager <packager@example.invalid>  Tue, 29 Feb 2028 23:30:00 -0500

kolvex (2.0.9) unstable; urgency=low

  * First of its line.

 -- A Packager <packager@example.invalid>  Fri, 08 Jan 2027 12:00:00 +0000
'
if releases "$two_releases" 2.1.0; then
  got=$(xmllint --xpath 'concat(count(//release), "|", //release[1]/@version, "|", //release[1]/@date, "|", //release[2]/@version, "|", //release[2]/@date)' "$scratch/gen/metainfo.xml" 2>&1)
  [ "$got" = "2|2.1.0|2028-02-29|2.0.9|2027-01-08" ] || fail "the made releases read '$got'"
  first=$(xmllint --xpath 'string(//release[1]//li[1])' "$scratch/gen/metainfo.xml" 2>&1)
  [ "$first" = 'Rows clear with a flash; the flash is [short] & sweet, a <1/8> s "blink".' ] ||
    fail "the first release's first item reads '$first'"
  second=$(xmllint --xpath 'string(//release[1]//li[2])' "$scratch/gen/metainfo.xml" 2>&1)
  [ "$second" = 'A continued item, whose second line goes on here.' ] || fail "the first release's second item reads '$second'"
  single=$(xmllint --xpath 'string(//release[2]/description/p)' "$scratch/gen/metainfo.xml" 2>&1)
  [ "$single" = 'First of its line.' ] || fail "the one item of the older release reads '$single' as a paragraph"
  url=$(xmllint --xpath 'string(//url)' "$scratch/gen/metainfo.xml" 2>&1)
  [ "$url" = 'https://example.invalid/a?b&c' ] || fail "the source address reads '$url'"
else
  fail "the script refused a good changelog: $(cat "$scratch/gen/log")"
fi

# Changelogs it must refuse: <version>|<changelog text>|<what the message says>|<line>.
signature=' -- A Packager <packager@example.invalid>  Sun, 20 Dec 2026 12:00:00 +0000'
refused=(
  "1.0.1|kolvex (1.0.0) unstable; urgency=medium

  * Older than the project.

$signature
|the newest entry is for 1.0.0, but the project is version 1.0.1|1"
  "1.0.0|kolvex (1.0.0) unstable; urgency=medium

Released on a Sunday.

$signature
|neither a heading|3"
  "1.0.0|kolvex (1.0.0) unstable; urgency=medium

  * A date that is not one.

 -- A Packager <packager@example.invalid>  Sun, 32 Dec 2026 12:00:00 +0000
|no such date|5"
  "1.0.0|kolvex (1.0.0) unstable; urgency=medium

$signature
|lists no change|1"
  "1.0.0|kolvex (1.0.0) unstable; urgency=medium

  * Never signed.
|is not signed|1"
)
for case in "${refused[@]}"; do
  IFS='|' read -r case_version case_text case_message case_line <<<"$(printf '%s' "$case" | tr '\n' '\r')"
  case_text=$(printf '%s' "$case_text" | tr '\r' '\n')
  if releases "$case_text" "$case_version"; then
    fail "the script took a changelog it should refuse (expected: $case_message)"
  elif ! grep -qF "$case_message" "$scratch/gen/log"; then
    fail "refusing a changelog, the script did not say '$case_message': $(cat "$scratch/gen/log")"
  elif ! grep -q "changelog:$case_line:" "$scratch/gen/log"; then
    fail "refusing a changelog ($case_message), the script did not name line $case_line: $(cat "$scratch/gen/log")"
  fi
done

finish
