#!/usr/bin/env bash
# Runs a command (a test program) with its sound going to a private PulseAudio server (see
# pulse_server.sh) and fails unless the command passed and the server's sink was played to:
# a mixer that fell back to SDL's silent output would pass its tests unheard.
# Usage: with_pulse.sh COMMAND [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/pulse_server.sh"
work=$(mktemp -d -t kolvex-pulse.XXXXXX)
trap 'stop_pulse; rm -rf "$work"' EXIT
start_pulse "$work/server"
record_monitor "$work/monitor.raw"
export SDL_AUDIODRIVER=pulseaudio
status=0
"$@" || status=$?
sleep 0.2
recorded=$(stat -c %s "$work/monitor.raw" 2>/dev/null || echo 0)
if [ "$status" -ne 0 ]; then
    echo "FAIL: the command failed with status $status" >&2
    exit "$status"
fi
if [ "$recorded" -eq 0 ]; then
    echo "FAIL: nothing was played to the private server's sink" >&2
    cat "$pulse_log" >&2
    exit 1
fi
echo "played through the private PulseAudio server: $((recorded / 176400)) s recorded"
