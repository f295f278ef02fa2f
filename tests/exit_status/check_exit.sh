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
  status=$?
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

# The settings file a FIFO: refused at once, not waited on for a writer that never comes. A
# hang ends at the timeout (status 124), far beyond the start of a game.
mkdir -p "$scratch/fifo/Dunvorax"
mkfifo "$scratch/fifo/Dunvorax/config.toml"
started=$(date +%s%N)
expect "config.toml a FIFO" "Could not open config file: " \
  env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/fifo" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 10 "$kolvex"
echo "config.toml a FIFO: stopped after $((($(date +%s%N) - started) / 1000000)) ms"
if [ "$status" -ne 1 ] || [ "$(cat "$scratch/err")" != "Could not open config file: No such device or address" ]; then
  echo "config.toml a FIFO: status $status, message: $(cat "$scratch/err")"; failures=$((failures + 1))
fi
if [ ! -p "$scratch/fifo/Dunvorax/config.toml" ]; then
  echo "config.toml a FIFO: the FIFO is gone"; failures=$((failures + 1))
fi

# No file may grow past 0 bytes: the first start's write fails with the program's own message
# instead of the signal killing it, and no empty or partial settings file is left. The message
# comes through a pipe, which the limit does not hold back.
err=$( (ulimit -f 0 && exec env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/limited" SDL_VIDEODRIVER=dummy \
  SDL_AUDIODRIVER=dummy timeout 20 "$kolvex" 2>&1 >/dev/null </dev/null) )
status=$?
if [ "$status" -ne 1 ] || [ "$err" != "Could not write to config file: File too large" ]; then
  echo "file-size limit 0 at the first start: status $status, message: $err"; failures=$((failures + 1))
fi
if [ -n "$(ls -A "$scratch/limited/Dunvorax" 2>/dev/null)" ]; then
  echo "file-size limit 0: left behind: $(ls -A "$scratch/limited/Dunvorax")"; failures=$((failures + 1))
fi

exit $((failures > 0))
