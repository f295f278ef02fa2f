#!/usr/bin/env bash
# NEWS becomes the package's changelog and the metainfo's releases. The installed changelog is
# one that dpkg reads back as this version, signed by the maintainer the build was configured
# with on the day NEWS gives. The generator itself is run on NEWS files of our own: every entry,
# its text and its weekday come through, characters that CMake or XML treat specially included,
# and a NEWS file it cannot read stops it with the line at fault.
# Usage: check_news.sh <build dir> <source dir> <version>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
source_dir=$2
version=$3

install_into "$build" "$scratch/stage" /usr
changelog=$scratch/stage/usr/share/doc/kolvex/changelog.gz
if ! gzip -dc "$changelog" >"$scratch/changelog" 2>/dev/null; then
  fail "no gzip-compressed changelog installed"
  finish
fi
# dpkg-parsechangelog warns on stderr about anything it had to guess; that counts too.
field() { dpkg-parsechangelog -l "$1" -S "$2" 2>>"$scratch/parse_warnings"; }
[ "$(field "$scratch/changelog" Source)" = kolvex ] || fail "the changelog is for '$(field "$scratch/changelog" Source)'"
[ "$(field "$scratch/changelog" Version)" = "$version" ] || fail "the changelog's newest version is '$(field "$scratch/changelog" Version)'"
[ "$(field "$scratch/changelog" Maintainer)" = "$(cache_value "$build" KOLVEX_MAINTAINER)" ] ||
  fail "the changelog is signed by '$(field "$scratch/changelog" Maintainer)', not the build's KOLVEX_MAINTAINER"
newest=$(sed -n 's/^Kolvex \([^ ]*\) (\([0-9-]*\))$/\1 \2/p' "$source_dir/NEWS" | head -n 1)
[ "${newest% *}" = "$version" ] || fail "the newest entry of NEWS is for '${newest% *}', not $version"
[ "$(field "$scratch/changelog" Date)" = "$(date -u -R -d "${newest#* } 12:00")" ] ||
  fail "the changelog's date '$(field "$scratch/changelog" Date)' is not noon of ${newest#* }"
[ -s "$scratch/parse_warnings" ] && fail "dpkg-parsechangelog warned: $(cat "$scratch/parse_warnings")"

# news <NEWS text> <version>: runs the generator on the text; its output is in $scratch/gen.
news() {
  rm -rf "$scratch/gen"
  mkdir -p "$scratch/gen"
  printf '%s' "$1" >"$scratch/gen/NEWS"
  printf '<releases>\n@KOLVEX_RELEASES@\n</releases>\n' >"$scratch/gen/template"
  cmake -DNEWS="$scratch/gen/NEWS" -DVERSION="$2" -DPACKAGE=kolvex \
    "-DMAINTAINER=A Packager <packager@example.invalid>" -DCHANGELOG="$scratch/gen/changelog" \
    -DMETAINFO_IN="$scratch/gen/template" -DMETAINFO="$scratch/gen/metainfo.xml" \
    -DSOURCE_URL=https://example.invalid -P "$source_dir/cmake/news.cmake" >"$scratch/gen/log" 2>&1
}

# Two releases, one of them with items that CMake's lists and XML would garble, on dates whose
# weekdays the generator works out itself (a leap day, and a January date of the year before).
two_releases='Kolvex 2.1.0 (2028-02-29)

* Rows clear with a flash; the flash is [short] & sweet, a <1/8> s "blink".
* A path like C:\games\ and a continued item, whose second line
  goes on here.

Kolvex 2.0.9 (2027-01-08)

* First of its line.
'
if news "$two_releases" 2.1.0; then
  dpkg-parsechangelog -l "$scratch/gen/changelog" --all --format rfc822 2>"$scratch/gen/warnings" |
    sed -n 's/^Version: //p' | paste -sd ' ' >"$scratch/gen/versions"
  [ "$(cat "$scratch/gen/versions")" = "2.1.0 2.0.9" ] || fail "the changelog made of two releases lists '$(cat "$scratch/gen/versions")'"
  [ -s "$scratch/gen/warnings" ] && fail "dpkg-parsechangelog warned about the made changelog: $(cat "$scratch/gen/warnings")"
  for date in "2028-02-29" "2027-01-08"; do
    grep -qxF " -- A Packager <packager@example.invalid>  $(date -u -R -d "$date 12:00")" "$scratch/gen/changelog" ||
      fail "no signature line dated $(date -u -R -d "$date 12:00") in the made changelog"
  done
  for line in '  * Rows clear with a flash; the flash is [short] & sweet, a <1/8> s "blink".' \
              '  * A path like C:\games\ and a continued item, whose second line' \
              '    goes on here.'; do
    grep -qxF -- "$line" "$scratch/gen/changelog" || fail "the made changelog lacks the line '$line'"
  done
  releases=$(xmllint --xpath 'concat(count(//release), "|", //release[1]/@version, "|", //release[1]/@date, "|", //release[2]/@date)' "$scratch/gen/metainfo.xml" 2>&1)
  [ "$releases" = "2|2.1.0|2028-02-29|2027-01-08" ] || fail "the made releases read '$releases'"
  first=$(xmllint --xpath 'string(//release[1]//li[1])' "$scratch/gen/metainfo.xml" 2>&1)
  [ "$first" = 'Rows clear with a flash; the flash is [short] & sweet, a <1/8> s "blink".' ] ||
    fail "the first release's first item reads '$first'"
  second=$(xmllint --xpath 'string(//release[1]//li[2])' "$scratch/gen/metainfo.xml" 2>&1)
  [ "$second" = 'A path like C:\games\ and a continued item, whose second line goes on here.' ] ||
    fail "the first release's second item reads '$second'"
  single=$(xmllint --xpath 'string(//release[2]/description/p)' "$scratch/gen/metainfo.xml" 2>&1)
  [ "$single" = 'First of its line.' ] || fail "the one item of the older release reads '$single' as a paragraph"
else
  fail "the generator refused a good NEWS file: $(cat "$scratch/gen/log")"
fi

# NEWS files it must refuse: <version> <NEWS text> <what the message says>.
long_line="* $(printf 'x%.0s' {1..80})"
refused=(
  "1.0.1|Kolvex 1.0.0 (2026-12-20)

* Older than the project.
|the newest entry is for 1.0.0, but the project is version 1.0.1"
  "1.0.0|Kolvex 1.0.0 (2026-12-20)

$long_line
|longer than 76 columns"
  "1.0.0|Kolvex 1.0.0 (2026-12-20)

Released on a Sunday.
|neither a heading"
  "1.0.0|Kolvex 1.0.0 (2026-13-20)

* A month that is not one.
|no such date"
  "1.0.0|Kolvex 1.0.0 (2026-12-20)
|lists no change"
)
# CMake wraps its messages, so the log is read with its white space made single spaces.
for case in "${refused[@]}"; do
  IFS='|' read -r case_version case_text case_message <<<"$(printf '%s' "$case" | tr '\n' '\r')"
  case_text=$(printf '%s' "$case_text" | tr '\r' '\n')
  if news "$case_text" "$case_version"; then
    fail "the generator took a NEWS file it should refuse (expected: $case_message)"
  elif [[ "$(tr -s ' \n' '  ' <"$scratch/gen/log")" != *"$case_message"* ]]; then
    fail "refusing a NEWS file, the generator did not say '$case_message': $(cat "$scratch/gen/log")"
  elif ! grep -q 'NEWS:[0-9]' "$scratch/gen/log"; then
    fail "refusing a NEWS file, the generator did not name the line: $(cat "$scratch/gen/log")"
  fi
done

finish
