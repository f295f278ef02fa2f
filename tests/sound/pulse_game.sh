# Sound through a real sound server, the way SDL plays on a desktop: a private PulseAudio
# server with a null sink (see tests/sound/pulse_server.sh), its monitor recorded with parec
# while the game plays in a real window. The music must play without a single gap (a late
# buffer is a stretch of exact silence in the monitor), nothing may reach full scale, every
# move typed must be heard after its key, and the run writes nothing to standard error.
#
# PULSE_MUSIC_SECONDS sets how long the music is listened to (20 s by default; the figure in
# the README comes from runs of 60 s on a machine with every other core busy).
source "$(dirname "$0")/../e2e/harness.sh"
source "$(dirname "$0")/pulse_server.sh"
: "${RECORDING_PROBE:?}" "${CLIP_DIR:?}"

trap 'status=$?; set +e; stop_pulse; (exit $status); cleanup' EXIT

seconds=${PULSE_MUSIC_SECONDS:-20}
bytes_per_second=$((44100 * 2 * 2))
recording="$work/monitor.raw"
times="$work/times"
recorded() { stat -c %s "$recording" 2>/dev/null || echo 0; }

start_pulse "$work/pulse" || fail "no private sound server"
record_monitor "$recording"
# How the recording grows against the wall clock, to place the keys in it.
# Both it and the keys below append, each line whole.
: >"$times"
( while :; do echo "$EPOCHREALTIME $(recorded)"; sleep 0.01; done ) >>"$times" &
growth_pid=$!
trap 'status=$?; set +e; kill $growth_pid 2>/dev/null; stop_pulse; (exit $status); cleanup' EXIT

export SDL_AUDIODRIVER=pulseaudio
launch
wait_until 15 eval '[ $(recorded) -gt $bytes_per_second ]' || fail "the monitor recorded nothing: is the game's stream on the private server?"

# Moves typed now and then, each far from the last, left and right so that the piece keeps
# moving (every move that moves plays the move sound).
end=$((SECONDS + seconds))
keys=0
while [ "$SECONDS" -lt "$end" ]; do
    sleep ${PULSE_KEY_EVERY:-1.3}
    game_alive || fail "the game ended while it played"
    if [ $((keys % 2)) -eq 0 ]; then direction=Left; else direction=Right; fi
    echo "key $EPOCHREALTIME" >>"$times"
    key "$direction"
    keys=$((keys + 1))
done
sleep 0.5
close_and_expect_clean_exit
kill $growth_pid 2>/dev/null || true
stop_pulse

# The first second is left out: the stream starts with what SDL filled before the music.
read -r _ gaps _ longest _ frames _ full_scale < <("$RECORDING_PROBE" gaps "$recording" 1)
note "through PulseAudio: $((frames / 44100)) s of music, $gaps gaps (longest $longest ms), $full_scale samples at full scale"
[ "$frames" -ge $(((seconds - 2) * 44100)) ] || fail "only $frames frames of music were recorded"
[ "$gaps" -eq 0 ] || fail "the music had $gaps gaps, the longest $longest ms"
[ "$full_scale" -eq 0 ] || fail "$full_scale samples reached full scale"

# Each move sound is found by its waveform: the limiter is at rest, so the recording is the
# music plus the clip as decoded.
oggdec --quiet --raw --output "$work/move.raw" "$CLIP_DIR/move.ogg" || fail "could not decode the move clip"
found=$("$RECORDING_PROBE" heard "$recording" "$times" "$work/move.raw") || fail "the keys could not be placed in the recording"
delays=$(awk '$2 != "none" { print $2 }' <<<"$found")
heard=$(grep -c . <<<"$delays" || true)
# A move into a wall plays nothing; left and right in turn keep that rare.
[ "$heard" -ge $((keys * 3 / 4)) ] || fail "only $heard of $keys moves were heard after their keys:"$'\n'"$found"
note "key -> sound through the server, ms (typing included): $(sort -n <<<"$delays" | tr '\n' ' ')"
note "pulse_audio: ok"
