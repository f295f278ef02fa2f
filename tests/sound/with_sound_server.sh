#!/usr/bin/env bash
# Runs a command (a test program) with its sound going to a private sound server (see
# sound_server.sh) and fails unless the command passed and the server's sink was played to:
# a mixer that fell back to SDL's silent output would pass its tests unheard.
# Usage: with_sound_server.sh pulseaudio|pipewire COMMAND [ARGUMENT...]
# The command plays through SDL's pulse backend (through pipewire-pulse on PipeWire), or
# through the backend SOUND_BACKEND names.
set -euo pipefail
source "$(dirname "$0")/sound_server.sh"
kind=${1:?usage: with_sound_server.sh pulseaudio|pipewire COMMAND...}
shift
work=$(mktemp -d -t kolvex-sound.XXXXXX)
trap 'end_server; rm -rf "$work"' EXIT
start_server "$kind" "$work/server"
record_monitor "$work/monitor.raw" "$work/times"
export SDL_AUDIODRIVER=${SOUND_BACKEND:-pulseaudio}
status=0
"$@" || status=$?
sleep 0.3
recorded=$(stat -c %s "$work/monitor.raw" 2>/dev/null || echo 0)
if [ "$status" -ne 0 ]; then
    echo "FAIL: the command failed with status $status" >&2
    exit "$status"
fi
if [ "$recorded" -eq 0 ]; then
    echo "FAIL: nothing was played to the private $kind server's sink" >&2
    cat "$work/server"/*.log >&2
    exit 1
fi
echo "played through the private $kind server: $((recorded / 176400)) s recorded"
