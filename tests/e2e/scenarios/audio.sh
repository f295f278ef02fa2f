# Sound from outside, through SDL's disk audio driver, which writes what the game plays to a
# file as raw float stereo at 44100 Hz (the mixer's own samples): the music is heard in an unmuted run, nothing in a
# run whose settings say muted, and nothing after M. Without any audio device the game still
# starts and plays, silently.
source "$(dirname "$0")/../harness.sh"

bytes_per_second=$((44100 * 2 * 4))
recording="$work/audio.raw"
recorded() { stat -c %s "$recording" 2>/dev/null || echo 0; }
# peak FROM [TO]: the loudest sample recorded between those byte offsets.
peak() { "$SCREEN_PROBE" peak "$recording" "$@"; }
# Waits until this many seconds more have been recorded after byte offset FROM.
wait_recorded() { wait_until 15 eval "[ \$(recorded) -ge \$(($1 + $2 * bytes_per_second / 10)) ]" \
    || fail "the recording did not grow by $(($2 / 10)).$(($2 % 10)) s"; }

# Ends a run whose standard error may carry the disk driver's own warning.
close_and_expect_success() {
    "$CLOSE_WINDOW" "$wid" || fail "could not send the close request"
    wait_for_exit 10
    [ "$game_status" -eq 0 ] || fail "the game ended with status $game_status"
    [ ! -s "$work/stdout" ] || fail "standard output was not empty"
}

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$recording"

# Unmuted: the music plays from start-up on; M silences it, a second M brings it back.
rm -f "$recording"
launch
wait_recorded 0 15
[ "$(peak 0)" -gt 300 ] || fail "an unmuted start recorded only silence"
key m
wait_until 3 eval "cmp -s \"\$settings_file\" <(printf 'muted = true\n')" || fail "M was not saved"
muted_at=$(recorded)
# What the mixer had already put in its buffers still comes out; a quarter second covers it.
wait_recorded "$muted_at" 15
[ "$(peak $((muted_at + bytes_per_second / 4)))" -eq 0 ] || fail "sound went on after M muted it"
key m
wait_until 3 eval "cmp -s \"\$settings_file\" <(printf 'muted = false\n')" || fail "the second M was not saved"
unmuted_at=$(recorded)
wait_recorded "$unmuted_at" 15
[ "$(peak $((unmuted_at + bytes_per_second / 4)))" -gt 300 ] || fail "the music did not come back after a second M"
close_and_expect_success

# Muted by the settings: the music is started and paused before a sample of it is heard.
rm -f "$recording"
printf 'muted = true\n' >"$settings_file"
start_game
wait_for_first_frame
focus_game
key Left Right x
wait_recorded 0 15
[ "$(peak 0)" -eq 0 ] || fail "a run muted by its settings recorded sound (peak $(peak 0))"
close_and_expect_success
rm -f "$settings_file"

# No audio device at all: a driver that does not exist, ALSA on a machine without a sound card
# (or with one: then the game just plays), and SDL's own choice among its drivers. The game
# starts, plays and ends as always, and writes nothing to standard error: libasound's own
# complaints about a missing card are kept quiet too.
# For SDL's own choice no sound server may be reached (one of the developer's would play the
# game aloud): the sound servers' clients are pointed at nothing and may start none.
printf 'autospawn = no\n' >"$work/client.conf"
start_with_sdls_choice() {
    env -u SDL_AUDIODRIVER PULSE_SERVER="unix:$work/no-server" PULSE_CLIENTCONFIG="$work/client.conf" \
        PIPEWIRE_REMOTE="$work/no-server" "$KOLVEX" >"$work/stdout" 2>"$work/stderr" &
    game_pid=$!
}
for driver in no-such-driver alsa ""; do
    if [ -n "$driver" ]; then
        export SDL_AUDIODRIVER=$driver
        start_game
    else
        start_game start_with_sdls_choice
    fi
    wait_for_first_frame
    focus_game
    read_piece "$(shoot)"
    kind=$piece_kind
    key space
    wait_until 3 eval '[ "$(bottom_row "$(cells_now "$kind")")" -eq 19 ]' \
        || fail "with audio driver '$driver', Space did not land the $kind piece"
    close_and_expect_clean_exit
done

note "audio: ok"
