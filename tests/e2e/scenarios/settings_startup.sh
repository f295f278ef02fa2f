# Each way the settings file can be wrong at start-up, seen from outside: the exact message on
# standard error, a failure status, the file left as the game's rules say, and nothing else in
# the configuration folders touched.
source "$(dirname "$0")/../harness.sh"

start_display

# A fresh configuration home with a file of the user's beside the settings folder and one in it.
fresh_config_home() {
    rm -rf "$XDG_CONFIG_HOME"
    mkdir -p "$settings_dir"
    echo "the user's own notes" >"$XDG_CONFIG_HOME/notes.txt"
    echo "more notes" >"$settings_dir/readme.txt"
}
others_intact() {
    [ "$(cat "$XDG_CONFIG_HOME/notes.txt")" = "the user's own notes" ] \
        && [ "$(cat "$settings_dir/readme.txt")" = "more notes" ] \
        || fail "$case_name: other files in the configuration folders were touched"
}

# expect_stop exact|prefix MESSAGE: starts the game and expects it to stop with this one line
# on standard error (or a line that starts with it and goes on with a description).
expect_stop() {
    start_game
    wait_for_exit 20
    [ "$game_status" -ne 0 ] || fail "$case_name: the game ended with success"
    [ ! -s "$work/stdout" ] || fail "$case_name: standard output was not empty"
    local err
    err=$(cat "$work/stderr")
    [ "$(wc -l <"$work/stderr")" -eq 1 ] && [ "$(tail -c 1 "$work/stderr" | od -An -c | tr -d ' ')" = '\n' ] \
        || fail "$case_name: expected one line on standard error, got:"$'\n'"$err"
    case $1 in
    exact) [ "$err" = "$2" ] || fail "$case_name: expected \"$2\", got \"$err\"" ;;
    prefix) [[ "$err" == "$2"?* ]] || fail "$case_name: expected \"$2...\", got \"$err\"" ;;
    esac
}

parse_message="Could not parse config file. It has been deleted now, try running the program again."

# Not a valid settings text: the file is deleted, and the next start writes the default again.
for text in 'muted = ' '' 'muted = "no"\n' 'muted = 1\n' 'muted = false\nmuted = true\n' '[muted]\n'; do
    case_name="settings text '$text'"
    fresh_config_home
    printf "$text" >"$settings_file"
    expect_stop exact "$parse_message"
    [ ! -e "$settings_file" ] || fail "$case_name: the unparsable file was not deleted"
    [ -d "$settings_dir" ] || fail "$case_name: the settings folder went with the file"
    others_intact
done
case_name="start after a deleted file"
start_game
wait_for_first_frame
cmp -s "$settings_file" <(printf 'muted = false') || fail "the start after a deletion did not write the default text"
close_and_expect_clean_exit
others_intact

case_name="bytes that are not UTF-8"
fresh_config_home
printf 'muted = false\n# caf\xe9\n' >"$settings_file"
cp "$settings_file" "$work/original"
expect_stop prefix "Could not read config file: "
cmp -s "$settings_file" "$work/original" || fail "$case_name: the file was changed"
others_intact

case_name="a folder named config.toml"
fresh_config_home
mkdir "$settings_file"
expect_stop prefix "Could not read config file: "
[ -d "$settings_file" ] || fail "$case_name: the folder is gone"
others_intact

case_name="configuration home blocked by a file"
saved_config_home=$XDG_CONFIG_HOME
rm -rf "$XDG_CONFIG_HOME"
mkdir -p "$work/blocked"
echo "not a folder" >"$work/blocked/file"
export XDG_CONFIG_HOME="$work/blocked/file/config"
expect_stop prefix "Could not find config folder: "
[ "$(cat "$work/blocked/file")" = "not a folder" ] || fail "$case_name: the blocking file was changed"
export XDG_CONFIG_HOME=$saved_config_home

# No file yet, and there is no room for the default text: no file is left, neither empty nor
# under another name, and the next start tries again from nothing. The room is
# taken by a file-size limit of zero on the game alone; its standard error goes through a
# pipe, which the limit does not cover. The limit would also refuse the shared memory of the
# X connection, so this one start uses SDL's headless drivers: the settings come before any
# frame anyway.
case_name="no room for the default text"
fresh_config_home
set +e
(
    ulimit -f 0
    trap '' XFSZ
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec timeout 20 "$KOLVEX"
) 2>&1 >"$work/stdout" | cat >"$work/stderr"
game_status=${PIPESTATUS[0]}
set -e
[ "$game_status" -ne 0 ] && [ "$game_status" -ne 124 ] || fail "$case_name: the game ended with status $game_status"
[ "$(cat "$work/stderr")" = "Could not write to config file: File too large" ] \
    || fail "$case_name: expected \"Could not write to config file: File too large\", got \"$(cat "$work/stderr")\""
[ "$(ls -A "$settings_dir")" = readme.txt ] \
    || fail "$case_name: left behind: $(ls -A "$settings_dir")"
others_intact

# A link to a device counts as an existing file, like anything else at the path. Reading
# /dev/full never ends, so the game must give up on it as unreadable and leave the link, and
# not read on until memory runs out (the limit keeps a faulty game from taking the machine).
case_name="config.toml a link to /dev/full"
fresh_config_home
ln -s /dev/full "$settings_file"
(
    ulimit -v 4000000
    expect_stop prefix "Could not read config file: "
)
[ -L "$settings_file" ] || fail "$case_name: the link was replaced"
others_intact

note "settings at start-up: ok"
