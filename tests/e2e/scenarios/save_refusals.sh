# Saving the mute choice where the settings path has become something odd: a FIFO swapped in
# while the game runs, or a limit on the size of files. The game neither hangs nor dies
# without a word: it stops with the generic failure message, status 1, within moments, and
# the settings it had are not lost.
source "$(dirname "$0")/../harness.sh"

# expect_generic_stop DESCRIPTION: one line, the generic message carrying this OS description.
expect_generic_stop() {
    local pressed=$1 description=$2
    wait_for_exit 5
    note "$case_name: the game stopped $(($(now_ms) - pressed)) ms after M"
    [ "$game_status" -eq 1 ] || fail "$case_name: the game ended with status $game_status"
    [ ! -s "$work/stdout" ] || fail "$case_name: standard output was not empty"
    # The message may come through a pipe a moment after the game has ended.
    wait_until 3 test -s "$work/stderr" || fail "$case_name: nothing on standard error"
    sleep 0.1
    local err
    err=$(cat "$work/stderr")
    [ "$err" = "Error: $description" ] || fail "$case_name: expected \"Error: $description\", got \"$err\""
}

start_over() {
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$XDG_CONFIG_HOME"
}

case_name="FIFO swapped in while running"
launch
rm "$settings_file"
mkfifo "$settings_file"
pressed=$(now_ms)
key m
expect_generic_stop "$pressed" "No such device or address"
[ -p "$settings_file" ] || fail "$case_name: the FIFO was replaced"
[ "$(ls -A "$settings_dir")" = config.toml ] || fail "$case_name: left behind: $(ls -A "$settings_dir")"

case_name="no file may grow past 0 bytes"
start_over
mkdir -p "$settings_dir"
printf 'muted = true\n' >"$settings_file"
# The limit holds for the game alone; its standard error is a pipe, which the limit does not
# hold back.
start_limited_game() {
    (ulimit -f 0 && SDL_AUDIODRIVER=dummy exec "$KOLVEX") >"$work/stdout" 2> >(cat >"$work/stderr") &
    game_pid=$!
}
launch start_limited_game
pressed=$(now_ms)
key m
expect_generic_stop "$pressed" "File too large"
cmp -s "$settings_file" <(printf 'muted = true\n') || fail "$case_name: the settings were lost: $(od -c "$settings_file")"
[ "$(ls -A "$settings_dir")" = config.toml ] || fail "$case_name: left behind: $(ls -A "$settings_dir")"

note "save refusals: ok"
