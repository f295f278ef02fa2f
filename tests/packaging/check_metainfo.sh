#!/usr/bin/env bash
# The installed AppStream metainfo file passes appstreamcli's offline validation with no error
# and no warning, and says what a software centre needs: a desktop application whose id is
# the menu entry's file name, the MIT licence, an age rating, the menu's categories, that a
# keyboard is needed, the README's screenshot, the home page the Debian package names, and this
# version as the newest release, on the date debian/changelog gives.
# Usage: check_metainfo.sh <build dir> <source dir> <version>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
source_dir=$2
version=$3

install_into "$build" "$scratch/stage" /usr
root=$scratch/stage/usr
metainfo=$root/share/metainfo/$app_id.metainfo.xml
[ -f "$metainfo" ] || { fail "no metainfo file at share/metainfo/$app_id.metainfo.xml"; finish; }

# Informational notes may stay (the id's made-up top-level domain is one); errors and warnings
# may not. Pedantic notes are not asked for.
appstreamcli validate --no-net --explain "$metainfo" >"$scratch/validate" 2>&1
status=$?
sed 's/^/  /' "$scratch/validate"; echo
[ "$status" -eq 0 ] || fail "appstreamcli validate --no-net exited with status $status"
grep -qE '^[EW]: ' "$scratch/validate" && fail "appstreamcli reported errors or warnings"

xpath() { xmllint --xpath "$1" "$metainfo" 2>/dev/null; }
want=(
  "string(/component/@type) -> desktop-application"
  "string(/component/id) -> $app_id"
  "string(/component/launchable[@type='desktop-id']) -> $app_id.desktop"
  "string(/component/project_license) -> MIT"
  "string(/component/provides/binary) -> kolvex"
  "string(/component/content_rating/@type) -> oars-1.1"
  "string(/component/requires/control) -> keyboard"
  "string(/component/releases/release[1]/@version) -> $version"
)
for pair in "${want[@]}"; do
  query=${pair%% -> *}
  [ "$(xpath "$query")" = "${pair#* -> }" ] || fail "$query is '$(xpath "$query")', expected '${pair#* -> }'"
done
[ -n "$(xpath 'string(/component/metadata_license)')" ] || fail "no metadata_license"
[ -n "$(xpath 'string(/component/summary)')" ] || fail "no summary"
sentences=$(xpath 'string(/component/description)' | grep -o '[.!?]\( \|$\)' | wc -l)
[ "$sentences" -ge 3 ] || fail "the description has $sentences sentences, not a few"

# The launchable is the installed menu entry, and the two agree on name and categories.
entry=$root/share/applications/$app_id.desktop
if [ -f "$entry" ]; then
  entry_value() { sed -n "s/^$1=//p" "$entry" | head -n 1; }
  [ "$(xpath 'string(/component/name)')" = "$(entry_value Name)" ] ||
    fail "the name '$(xpath 'string(/component/name)')' is not the menu entry's '$(entry_value Name)'"
  categories=$(xpath '/component/categories/category/text()' | paste -sd ';')
  [ "$categories;" = "$(entry_value Categories)" ] ||
    fail "the categories '$categories' are not the menu entry's '$(entry_value Categories)'"
else
  fail "the launchable $app_id.desktop is not installed"
fi

# The screenshot is the README's picture, at the repository's web address the build was given.
image=$(xpath 'string(/component/screenshots/screenshot[@type="default"]/image)')
[ "$image" = "$(cache_value "$build" KOLVEX_SOURCE_URL)/docs/screenshot.png" ] ||
  fail "the screenshot is '$image', not docs/screenshot.png under KOLVEX_SOURCE_URL"
grep -qF '(docs/screenshot.png)' "$source_dir/README.md" || fail "the README does not show docs/screenshot.png"
[ -f "$source_dir/docs/screenshot.png" ] || fail "docs/screenshot.png is not in the repository"

# The release date is the day of the newest entry of debian/changelog, which is for this version.
date=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Date 2>/dev/null)
date=$(date -u -d "$date" +%F 2>/dev/null)
[ -n "$date" ] || fail "debian/changelog has no date"
[ "$(xpath 'string(/component/releases/release[1]/@date)')" = "$date" ] ||
  fail "the release's date is '$(xpath 'string(/component/releases/release[1]/@date)')', debian/changelog says '$date'"

homepage=$(sed -n 's/^Homepage: //p' "$source_dir/debian/control")
[ -n "$homepage" ] || fail "debian/control names no Homepage"
[ "$(xpath "string(/component/url[@type='homepage'])")" = "$homepage" ] ||
  fail "the home page is '$(xpath "string(/component/url[@type='homepage'])")', debian/control's Homepage is '$homepage'"

finish
