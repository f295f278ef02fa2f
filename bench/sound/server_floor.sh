#!/usr/bin/env bash
# The server's own floor for the game's gap rule: the game's music played by paplay, a plain
# PulseAudio client that is not the game, through the same private server (a null sink, its
# monitor recorded and stamped as tests/sound/server_game.sh does) with the same busy loops
# beside it, and its gaps counted by the same rule. When paplay gaps as often as the game does
# at the same queue, the gaps are the server's and the machine's, not the game's.
#
# Usage: bench/sound/server_floor.sh [BUILD_DIR]   (build/test by default)
#   FLOOR_SERVERS     which servers (pulseaudio pipewire)
#   FLOOR_QUEUE_MS    paplay's queue, as --latency-msec (20, the game's)
#   SOUND_LOAD        the busy loops (every core but three, as in the game's test)
#   SOUND_SECONDS     how long the music plays (60)
# Prints one line per server: "server queue_ms load seconds gaps longest_ms load_average".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/test}" && pwd) || exit 2
export RECORDING_PROBE=$build/tests/kolvex_recording_probe
servers=${FLOOR_SERVERS:-pulseaudio pipewire}
queue=${FLOOR_QUEUE_MS:-20}
load=${SOUND_LOAD:-$(($(nproc) - 3))}
seconds=${SOUND_SECONDS:-60}
printf '%-10s %8s %5s %7s %5s %10s %8s\n' server queue_ms load seconds gaps longest_ms loadavg
for server in $servers; do
    (
        set -e
        work=$(mktemp -d -t kolvex-floor.XXXXXX)
        export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
        mkdir -p "$HOME"
        mkdir -m 700 "$XDG_RUNTIME_DIR"
        fail() { echo "FAIL: $*" >&2; exit 1; }
        source "$root/tests/sound/sound_server.sh"
        busy_pids=()
        trap 'set +e; for pid in "${busy_pids[@]}"; do kill "$pid"; wait "$pid"; done 2>/dev/null; end_server; rm -rf "$work"' EXIT
        start_server "$server" "$work/server" || fail "no private $server server"
        # The music, long enough for the run, as one file: two plays would leave a gap between.
        oggdec --quiet --raw --output "$work/music.raw" "$root/assets/music.ogg"
        for ((i = 0; i * 30 < seconds + 5; i++)); do cat "$work/music.raw"; done >"$work/long.raw"
        : >"$work/times"
        record_monitor "$work/monitor.raw" "$work/times"
        for ((i = 0; i < load; i++)); do
            (while :; do :; done) &
            busy_pids+=($!)
        done
        timeout "$((seconds + 2))" paplay --raw --format=s16le --rate=44100 --channels=2 \
            --latency-msec="$queue" "$work/long.raw" || true
        read -r _ gaps _ longest _ _ _ _ < <("$RECORDING_PROBE" gaps "$work/monitor.raw" 1)
        printf '%-10s %8s %5s %7s %5s %10s %8s\n' "$server" "$queue" "$load" "$seconds" "$gaps" "$longest" \
            "$(cut -d' ' -f1 /proc/loadavg)"
    )
done
