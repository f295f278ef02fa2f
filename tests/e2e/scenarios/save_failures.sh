# Saving the mute choice fails while the game runs: the disk is full, or the settings folder
# has been removed. Either way the game stops with the generic failure message and a failure
# status, and nothing else is lost or made again.
source "$(dirname "$0")/../harness.sh"

# expect_generic_stop DESCRIPTION: one line, the generic message carrying this OS description.
expect_generic_stop() {
    wait_for_exit 10
    [ "$game_status" -ne 0 ] || fail "$case_name: the game ended with success"
    [ ! -s "$work/stdout" ] || fail "$case_name: standard output was not empty"
    local err
    err=$(cat "$work/stderr")
    [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "$case_name: expected one line on standard error, got:"$'\n'"$err"
    [[ "$err" == "Error: "*"$1"* ]] || fail "$case_name: expected \"Error: ...$1...\", got \"$err\""
}

case_name="disk full while saving"
launch
echo "the user's own notes" >"$XDG_CONFIG_HOME/notes.txt"
ln -sf /dev/full "$settings_file"
key m
expect_generic_stop "No space left on device"
[ -L "$settings_file" ] || fail "$case_name: the link was replaced"
[ "$(cat "$XDG_CONFIG_HOME/notes.txt")" = "the user's own notes" ] || fail "$case_name: other files were touched"

case_name="settings folder removed while running"
rm -rf "$XDG_CONFIG_HOME"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
launch
echo "the user's own notes" >"$XDG_CONFIG_HOME/notes.txt"
rm -r "$settings_dir"
key m
expect_generic_stop "No such file or directory"
[ ! -e "$settings_dir" ] || fail "$case_name: the save made the settings folder again"
[ "$(cat "$XDG_CONFIG_HOME/notes.txt")" = "the user's own notes" ] || fail "$case_name: other files were touched"

note "failed saves: ok"
