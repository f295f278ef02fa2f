#!/usr/bin/env bash
# Key to sink: from the X server's key event (and from xdotool's start) to the first sample of the move sound at a sound server's
# sink, in the real game, through private servers (tests/sound/sound_server.sh): PulseAudio;
# PipeWire through pipewire-pulse (SDL's pulse backend on it); and SDL's own PipeWire backend,
# for comparison. Each run types a key every 0.5 s for a minute, once on an idle machine and
# once with every other core busy, and prints the median and 99th percentile of the delays and
# the gaps in the music (tests/sound/server_game.sh does the playing and the reading).
#
# Usage: bench/sound/key_to_sink.sh [BUILD_DIR]   (build/test by default)
#   KEY_TO_SINK_RUNS    which runs, as SERVER:BACKEND words (all three by default)
#   KEY_TO_SINK_LOADS   the busy loops of each run (0, and every core but three)
#   SOUND_LOAD_NICE     the busy loops' nice value (0 here, an ordinary program's; the test's 19
#                       leaves the sound server its cores)
#   SOUND_SECONDS       the length of each run (60)
#   KOLVEX_GAME         another build of the game to measure (the tools still come from BUILD_DIR)
# The figures depend on the machine and on what else runs on it: compare runs of one session.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/test}" && pwd) || exit 2
tools=$build/tests
export KOLVEX=${KOLVEX_GAME:-$build/kolvex} CLOSE_WINDOW=$tools/kolvex_close_window GRAB_WINDOW=$tools/kolvex_grab_window
export SCREEN_PROBE=$tools/kolvex_screen_probe RECORDING_PROBE=$tools/kolvex_recording_probe
export AUDIO_DRIVER_PROBE=$tools/kolvex_audio_driver_probe CLIP_DIR=$root/assets
export SOUND_SECONDS=${SOUND_SECONDS:-60} SOUND_LOAD_NICE=${SOUND_LOAD_NICE:-0}
runs=${KEY_TO_SINK_RUNS:-pulseaudio:pulseaudio pipewire:pulseaudio pipewire:pipewire}
loads=${KEY_TO_SINK_LOADS:-0 $(($(nproc) - 3))}
log=$(mktemp -t kolvex-key-to-sink.XXXXXX)
# p50, p99 and max from the X server's key event; the xdotool columns from xdotool's start.
printf '%-10s %-30s %5s %5s %8s %8s %8s %10s %10s %8s\n' server backend load gaps p50_ms p99_ms max_ms xdo_p50 xdo_p99 heard
status=0
for run in $runs; do
    for load in $loads; do
        server=${run%%:*}
        backend=${run#*:}
        line=$(SOUND_BACKEND=$backend SOUND_LOAD=$load bash "$root/tests/sound/server_game.sh" "$server" 2>&1 | tee -a "$log" | grep '^figures:')
        if [ -z "$line" ]; then
            printf '%-10s %-30s %5s  (no figures; see %s)\n' "$server" "$backend" "$load" "$log"
            status=1
            continue
        fi
        get() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$line"; }
        driver=$(sed -n 's/.* backend=\(.*\) load=.*/\1/p' <<<"$line")
        printf '%-10s %-30s %5s %5s %8s %8s %8s %10s %10s %8s\n' "$server" "$driver" "$load" "$(get gaps)" "$(get p50)" "$(get p99)" "$(get max)" \
            "$(get xdotool_p50)" "$(get xdotool_p99)" "$(get heard)/$(get keys)"
    done
done
echo "the runs' own output: $log"
exit $status
