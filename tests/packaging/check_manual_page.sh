#!/usr/bin/env bash
# The installed manual page renders with man's warnings on and not one of them, has the
# sections a player looks for, and lists every message of the settings code word for word,
# so that a message changed in the code cannot leave the page behind.
# Usage: check_manual_page.sh <build dir> <source dir>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
build=$1
source_dir=$2

destdir=$scratch/stage
install_into "$build" "$destdir" /usr
page=$destdir/usr/share/man/man6/kolvex.6.gz

LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$scratch/rendered" 2>"$scratch/warnings"
status=$?
[ "$status" -eq 0 ] || fail "man exited with status $status"
[ -s "$scratch/warnings" ] && fail "man printed warnings:$(printf '\n%s' "$(cat "$scratch/warnings")")"

sections=(NAME SYNOPSIS DESCRIPTION KEYS FILES ENVIRONMENT "EXIT STATUS" DIAGNOSTICS)
for section in "${sections[@]}"; do
  grep -qx "$section" "$scratch/rendered" || fail "the rendered page has no $section section"
done

# The page source with its font changes dropped and all white space made single spaces.
text=$(gzip -dc "$page" | sed 's/\\f[BIRP]//g' | tr -s ' \n\t' '   ')
for needle in "Dunvorax/config.toml" XDG_CONFIG_HOME HOME "muted = false"; do
  [[ $text == *"$needle"* ]] || fail "the page does not mention $needle"
done
messages=$(grep -ho '"Could not[^"]*"' "$source_dir"/src/settings/*.cpp 2>/dev/null | sort -u)
[ -n "$messages" ] || fail "found no messages in the settings code to look for"
while read -r message; do
  message=${message#\"}
  message=${message%\"}
  # A message the code continues with ": " or a parse error is listed with its own stem.
  message=$(printf '%s' "$message" | sed 's/[ :]*$//')
  [[ $text == *"$message"* ]] || fail "the page does not list the message \"$message\""
done <<<"$messages"

finish
