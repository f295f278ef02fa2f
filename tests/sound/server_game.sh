# Sound through a real sound server, the way SDL plays on a desktop: a private PulseAudio or
# PipeWire server with a null sink (see sound_server.sh), its monitor recorded and each block
# stamped as it arrives while the game plays in a real window (and, if asked, busy loops keep
# the other cores busy). The music must play without a single gap (a late buffer is a stretch of exact
# silence in the monitor), nothing may reach full scale, every move typed must be heard after
# its key, and the run writes nothing to standard error. The delays from each key to the first
# sample of its sound at the sink are printed, with their median and 99th percentile: from
# the X server's time of each key event (xev listens to the game's window), and from the
# moment xdotool was started, which adds its own start-up.
#
# Usage: server_game.sh pulseaudio|pipewire
#   SOUND_BACKEND     the SDL audio driver the game is given (pulseaudio by default: SDL's pulse
#                     backend, through pipewire-pulse on PipeWire; "pipewire" for SDL's own
#                     PipeWire backend; "default" for what SDL picks by itself)
#   SOUND_SECONDS     how long the music is listened to (60)
#   SOUND_LOAD        how many busy loops run beside it (0, none; every core but three, the
#                     game's own threads and the server's, is the loaded minute)
#   SOUND_LOAD_NICE   the busy loops' nice value (19). At 0 they hold a core for a whole
#                     scheduler tick against the sound server's own main thread (nice -11, not
#                     realtime, on a desktop too), and the server then runs dry whoever its
#                     client is: bench/sound/server_floor.sh shows paplay gapping as often. At 19
#                     they keep every other core busy and still give way at once, so a gap
#                     here is the game's.
#   SOUND_KEY_EVERY   seconds between two keys (0.5)
source "$(dirname "$0")/../e2e/harness.sh"
source "$(dirname "$0")/sound_server.sh"
: "${RECORDING_PROBE:?}" "${AUDIO_DRIVER_PROBE:?}" "${CLIP_DIR:?}"

kind=${1:?usage: server_game.sh pulseaudio|pipewire}
backend=${SOUND_BACKEND:-pulseaudio}
seconds=${SOUND_SECONDS:-60}
load=${SOUND_LOAD:-0}
[ "$load" -ge 0 ] || load=0
load_nice=${SOUND_LOAD_NICE:-19}
recording="$work/monitor.raw"
times="$work/times"
recorded() { stat -c %s "$recording" 2>/dev/null || echo 0; }

busy_pids=()
stop_load() {
    local pid
    for pid in "${busy_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    busy_pids=()
}
xev_pid=""
trap 'status=$?; set +e; stop_load; [ -z "$xev_pid" ] || kill "$xev_pid" 2>/dev/null; end_server; (exit $status); cleanup' EXIT

start_server "$kind" "$work/server" || fail "no private $kind server"
: >"$times"
record_monitor "$recording" "$times"

if [ "$backend" = default ]; then
    unset SDL_AUDIODRIVER
else
    export SDL_AUDIODRIVER=$backend
fi
# What SDL chooses by itself here, and what the game is given.
note "SDL's own choice on $kind: $(env -u SDL_AUDIODRIVER "$AUDIO_DRIVER_PROBE" 2>&1)"
driver=$("$AUDIO_DRIVER_PROBE" 2>&1) || fail "SDL opened no output with SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-}: $driver"
note "the game plays through SDL's $driver backend"

for ((i = 0; i < load; i++)); do
    (while :; do :; done) &
    busy_pids+=($!)
    renice -n "$load_nice" -p "$!" >/dev/null || fail "could not renice a busy loop to $load_nice"
done

launch
wait_until 15 eval '[ $(recorded) -gt 176400 ]' || fail "the monitor recorded nothing: is the game's stream on the private server?"
# The X server's time of each key press the game's window gets (milliseconds of its clock).
xev -id "$wid" -event keyboard 2>/dev/null > >(awk '/^KeyPress/ { want = 1; next }
    want && match($0, /time [0-9]+/) { print substr($0, RSTART + 5, RLENGTH - 5); fflush(); want = 0 }' >"$work/key_events") &
xev_pid=$!
sleep 0.5

# Moves typed now and then, left and right in turn so that the piece keeps moving (every move
# that moves plays the move sound). The key's time is read just before xdotool is started.
end=$((SECONDS + seconds))
keys=0
while [ "$SECONDS" -lt "$end" ]; do
    sleep "${SOUND_KEY_EVERY:-0.5}"
    game_alive || fail "the game ended while it played"
    if [ $((keys % 2)) -eq 0 ]; then direction=Left; else direction=Right; fi
    echo "key $EPOCHREALTIME" >>"$times"
    key "$direction"
    keys=$((keys + 1))
done
sleep 0.5
stop_load
kill "$xev_pid" 2>/dev/null || true
xev_pid=""
close_and_expect_clean_exit
end_server

# The first second is left out: the stream starts with what SDL filled before the music.
read -r _ gaps _ longest _ frames _ full_scale < <("$RECORDING_PROBE" gaps "$recording" 1)
note "through $kind ($driver backend, $load busy loops at nice $load_nice): $((frames / 44100)) s of music, $gaps gaps (longest $longest ms), $full_scale samples at full scale"
[ "$frames" -ge $(((seconds - 2) * 44100)) ] || fail "only $frames frames of music were recorded"

# Each move sound is found by its waveform: the limiter is at rest, so the recording is the
# music plus the clip as decoded.
oggdec --quiet --raw --output "$work/move.raw" "$CLIP_DIR/move.ogg" || fail "could not decode the move clip"
# percentiles: reads delays, sorted, and prints
# "p50 p99 max count" (the nearest rank: p99 the delay below which 99 % lie).
percentiles() {
    awk '{ d[NR] = $1 } END {
        if (NR == 0) { print "- - - 0"; exit }
        r50 = int(NR * 0.50 + 0.999); r99 = int(NR * 0.99 + 0.999)
        print d[r50 < 1 ? 1 : r50], d[r99 < 1 ? 1 : r99], d[NR], NR }'
}
found=$("$RECORDING_PROBE" heard "$recording" "$times" "$work/move.raw") || fail "the keys could not be placed in the recording"
delays=$(awk '$2 != "none" { print $2 }' <<<"$found" | sort -n)
read -r p50 p99 max heard < <(percentiles <<<"$delays")
note "xdotool started -> first sample at the sink, ms: p50 $p50, p99 $p99, max $max over $heard keys"
# The same from the X server's event times, placed on the wall clock.
read -r real mono < <("$RECORDING_PROBE" clocks)
grep -v '^key' "$times" >"$work/times_x"
awk -v real="$real" -v mono="$mono" '{
        now = (mono * 1000) % 4294967296; ago = (now - $1 + 4294967296) % 4294967296
        printf "key %.6f\n", real - ago / 1000 }' "$work/key_events" >>"$work/times_x"
found_x=$("$RECORDING_PROBE" heard "$recording" "$work/times_x" "$work/move.raw") || fail "the key events could not be placed in the recording"
read -r x50 x99 xmax xheard < <(awk '$2 != "none" { print $2 }' <<<"$found_x" | sort -n | percentiles)
note "key event (X server) -> first sample at the sink, ms: p50 $x50, p99 $x99, max $xmax over $xheard of $(grep -c . "$work/key_events" || true) events"
note "figures: server=$kind backend=$driver load=$load load_nice=$load_nice seconds=$seconds gaps=$gaps longest_ms=$longest p50=$x50 p99=$x99 max=$xmax xdotool_p50=$p50 xdotool_p99=$p99 keys=$keys heard=$heard"
[ "$full_scale" -eq 0 ] || fail "$full_scale samples reached full scale"
# A move into a wall plays nothing; left and right in turn keep that rare.
[ "$heard" -ge $((keys * 3 / 4)) ] || fail "only $heard of $keys moves were heard after their keys:"$'\n'"$found"
# Gaps last, with a status of their own (3), so that server_game_twice.sh can tell them apart.
if [ "$gaps" -ne 0 ]; then
    echo "GAPS: the music had $gaps gaps, the longest $longest ms" >&2
    exit 3
fi
note "game through $kind: ok"
