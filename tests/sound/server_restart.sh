# Sound that comes back: the game plays through a private sound server (see sound_server.sh),
# the server is stopped and started again in the same place a second later (what a package
# upgrade or a restart of the user's sound service does to a running desktop session), and
# the new server's sink is recorded.
#
# Usage: server_restart.sh pulseaudio|pipewire playing|muted|no_server_at_start
#   playing             the music is heard again, and a typed move is heard
#   muted               the game started muted: after the restart nothing is heard while moves
#                       are typed and the settings file is untouched; M then brings the music
#   no_server_at_start  the game starts with no server at all; once one appears, the music is
#                       heard and a typed move is heard
# Every case ends with a clean exit and nothing on standard error. The time from the server
# being ready to the first sample at its sink is printed ("sound back after N ms").
# SOUND_BACKEND chooses SDL's backend as in server_game.sh (pulseaudio by default);
# SOUND_RESTARTS restarts the server that many times in the playing case (1), and the median
# of the times the sound took to come back is printed.
source "$(dirname "$0")/../e2e/harness.sh"
source "$(dirname "$0")/sound_server.sh"
: "${RECORDING_PROBE:?}" "${CLIP_DIR:?}"

kind=${1:?usage: server_restart.sh pulseaudio|pipewire playing|muted|no_server_at_start}
case=${2:?usage: server_restart.sh pulseaudio|pipewire playing|muted|no_server_at_start}
trap 'status=$?; set +e; end_server; (exit $status); cleanup' EXIT
export SDL_AUDIODRIVER=${SOUND_BACKEND:-pulseaudio}
oggdec --quiet --raw --output "$work/move.raw" "$CLIP_DIR/move.ogg" || fail "could not decode the move clip"

take=0
backs=()
recording=""
times=""
# A fresh recording of the sink's monitor (the last one ended with its server).
record() {
    take=$((take + 1))
    recording="$work/monitor.$take.raw"
    times="$work/times.$take"
    : >"$times"
    record_monitor "$recording" "$times"
}
recorded() { stat -c %s "$recording" 2>/dev/null || echo 0; }
# Not silence: a sample other than zero in what has been recorded so far.
sound_heard() { [ "$(recorded)" -gt 0 ] && [ -n "$(tr -d '\0' <"$recording" | head -c 1)" ]; }

# Types moves, left and right in turn, and expects at least half of them heard after their
# keys: that effects play again is what is asked here. (A move whose sound falls on a lock's
# matches the clip less well; the minute of play in server_game.sh holds the stricter count.)
moves_heard() {
    local n=$1 i direction found heard
    for ((i = 0; i < n; i++)); do
        sleep 0.6
        if [ $((i % 2)) -eq 0 ]; then direction=Left; else direction=Right; fi
        echo "key $EPOCHREALTIME" >>"$times"
        key "$direction"
    done
    sleep 0.8
    found=$("$RECORDING_PROBE" heard "$recording" "$times" "$work/move.raw") || fail "the keys could not be placed in the recording"
    heard=$(awk '$2 != "none"' <<<"$found" | grep -c . || true)
    [ "$heard" -ge $(((n + 1) / 2)) ] || fail "only $heard of $n moves were heard after their keys:"$'\n'"$found"
}

# Starts the server in its place again, records its sink and waits for the music: prints how
# long the sound took to come back, from the moment the server took its first client, and from
# the moment it was ready to be heard (on PulseAudio its null sink first wakes about 2 s after
# it starts, see sound_server.sh: the game may be connected long before).
server_back() {
    start_server "$kind" "$work/server" || fail "the $kind server did not start again"
    local ready=$EPOCHREALTIME accepting=$server_accepting_at
    record
    wait_until 10 sound_heard || fail "no sound from the game within 10 s of the $kind server's return"
    sleep 0.3
    local at
    at=$("$RECORDING_PROBE" onset "$recording" "$times" | awk '{ print $2 }')
    back_ms=$(awk -v a="$at" -v r="$accepting" 'BEGIN { printf "%.0f", (a - r) * 1000 }')
    backs+=("$back_ms")
    note "sound back after $back_ms ms from the server's first client, $(awk -v a="$at" -v r="$ready" 'BEGIN { printf "%.0f", (a - r) * 1000 }') ms from its sink being ready ($kind, SDL's $SDL_AUDIODRIVER backend, $case)"
}

settings_snapshot() { [ -e "$settings_file" ] && stat -c '%s %Y %y' "$settings_file" && md5sum <"$settings_file"; true; }

case $case in
playing | muted)
    if [ "$case" = muted ]; then
        mkdir -p "$settings_dir"
        printf 'muted = true\n' >"$settings_file"
    fi
    start_server "$kind" "$work/server" || fail "no private $kind server"
    record
    launch
    before=$(settings_snapshot)
    if [ "$case" = playing ]; then
        wait_until 10 sound_heard || fail "the game was not heard before the restart"
    fi
    sleep 1
    if [ "$case" = playing ]; then
        for ((round = 0; round < ${SOUND_RESTARTS:-1}; round++)); do
            stop_recording
            stop_server
            sleep 1
            game_alive || fail "the game ended when the server went away"
            server_back
            sleep 1
        done
        moves_heard 6
        note "sound back after a restart, median of ${#backs[@]}: $(printf '%s\n' "${backs[@]}" | sort -n | awk '{ d[NR] = $1 } END { print d[int((NR + 1) / 2)] }') ms"
    else
        stop_recording
        stop_server
        sleep 1
        game_alive || fail "the game ended when the server went away"
        start_server "$kind" "$work/server" || fail "the $kind server did not start again"
        record
        # Long enough for the output to come back, and moves typed while muted.
        sleep 2
        for i in 1 2 3 4; do
            sleep 0.5
            if [ $((i % 2)) -eq 0 ]; then key Right; else key Left; fi
        done
        sleep 0.8
        ! sound_heard || fail "the muted game was heard after the restart"
        [ "$(settings_snapshot)" = "$before" ] || fail "the settings file was touched while the server came back"
        # Unmuted, the music plays from the output that came back.
        key m
        wait_until 5 sound_heard || fail "no music after M: the output did not come back"
    fi
    ;;
no_server_at_start)
    # The places a server would be are set up, and nothing listens there yet.
    start_server "$kind" "$work/server" || fail "no private $kind server"
    stop_server
    launch
    sleep 2
    game_alive || fail "the game did not keep running without a server"
    server_back
    moves_heard 6
    ;;
*) fail "no such case: $case" ;;
esac

close_and_expect_clean_exit
note "restart through $kind ($case): ok"
