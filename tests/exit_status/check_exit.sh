#!/usr/bin/env bash
# Runs the real program where start-up must fail and checks how it ends: one message line on
# standard error in the expected form, nothing on standard output, a failure status.
# Usage: check_exit.sh <kolvex executable>
set -uo pipefail
kolvex="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
: >"$scratch/not-a-folder"
failures=0

# expect <name> <message prefix> <command...>: the program, started by the command, must stop.
expect() {
  local name="$1" prefix="$2"
  shift 2
  "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
  local status=$?
  local err lines
  err=$(cat "$scratch/err")
  lines=$(wc -l <"$scratch/err")
  if [ "$status" -eq 0 ]; then
    echo "$name: exit status 0, expected a failure"; failures=$((failures + 1))
  fi
  if [ -s "$scratch/out" ]; then
    echo "$name: wrote to standard output: $(cat "$scratch/out")"; failures=$((failures + 1))
  fi
  if [ "$lines" -ne 1 ] || [[ "$err" != "$prefix"?* ]]; then
    echo "$name: expected one line starting with '$prefix', got: $err"; failures=$((failures + 1))
  fi
}

# No window: the platform's description after the generic message, and the settings untouched.
expect "no window" "Error: " \
  env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" SDL_VIDEODRIVER=no-such-video-driver SDL_AUDIODRIVER=dummy "$kolvex"
if [ -e "$scratch/config" ]; then
  echo "no window: the settings were touched before the window opened"; failures=$((failures + 1))
fi

# No display at all and no driver asked for: SDL would fall back to drawing nowhere, which
# would leave a game running that nobody can see or close; the program stops instead.
mkdir -p "$scratch/runtime"
chmod 700 "$scratch/runtime"
expect "no display" "Error: " \
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" \
  XDG_RUNTIME_DIR="$scratch/runtime" SDL_AUDIODRIVER=dummy timeout 20 "$kolvex"
if [ -e "$scratch/config" ]; then
  echo "no display: the settings were touched before the window opened"; failures=$((failures + 1))
fi

# The window opens, then the settings folder cannot be made (a file stands in the way, which
# stops the superuser too): the program's own message.
expect "no settings folder" "Could not find config folder: " \
  env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/not-a-folder/config" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$kolvex"

exit $((failures > 0))
