# Saving the mute choice where the user has set the settings file up in some odd but real way.
# One game runs through them all: a settings folder it may not make files in, a second name
# for the file, a link to a file with a long name. Each M writes the new setting where every
# name sees it, and the game keeps running. Last, a file of mode 0444: the save is refused as
# opening it for writing is, the game stops with the usual message and status, and the file
# keeps its text.
#
# The superuser writes wherever it likes, so as the superuser the game runs as a user of no
# account on this machine, who is given the scratch home first.
source "$(dirname "$0")/../harness.sh"

saves_say() { cmp -s "$1" <(printf "$2"); }

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    spare=""
    for id in $(seq 54321 54399); do
        if ! getent passwd "$id" >/dev/null && ! getent group "$id" >/dev/null; then
            spare=$id
            break
        fi
    done
    if [ -z "$spare" ] || ! command -v setpriv >/dev/null \
        || ! setpriv --reuid="$spare" --regid="$spare" --clear-groups true; then
        note "skipped: the scenario runs as the superuser and may not become another user"
        exit 0
    fi
    as_user=(setpriv --reuid="$spare" --regid="$spare" --clear-groups)
fi
hand_over() { [ ${#as_user[@]} -eq 0 ] || chown -R "$spare:$spare" "$work"; }

start_as_user() {
    SDL_AUDIODRIVER=dummy "${as_user[@]}" "$KOLVEX" >"$work/stdout" 2>"$work/stderr" &
    game_pid=$!
}

mkdir -p "$settings_dir"
printf 'muted = false\n' >"$settings_file"
hand_over
launch start_as_user

case_name="settings folder read-only (555)"
chmod 555 "$settings_dir"
key m
wait_until 3 saves_say "$settings_file" 'muted = true\n' || fail "$case_name: M did not save: $(od -c "$settings_file")"
sleep 0.3
game_alive || fail "$case_name: the game stopped: $(cat "$work/stderr")"
[ "$(ls -A "$settings_dir")" = config.toml ] || fail "$case_name: left behind: $(ls -A "$settings_dir")"
chmod 755 "$settings_dir"

case_name="a second hard link"
ln "$settings_file" "$work/second-name"
key m
wait_until 3 saves_say "$work/second-name" 'muted = false\n' \
    || fail "$case_name: the other name kept: $(od -c "$work/second-name")"
saves_say "$settings_file" 'muted = false\n' || fail "$case_name: config.toml holds: $(od -c "$settings_file")"
[ "$settings_file" -ef "$work/second-name" ] || fail "$case_name: config.toml is another file now"
game_alive || fail "$case_name: the game stopped: $(cat "$work/stderr")"

case_name="a link to a file with a 245-byte name"
long="$work/elsewhere/$(printf 'n%.0s' $(seq 245))"
mkdir -p "$work/elsewhere"
mv "$settings_file" "$long"
ln -s "$long" "$settings_file"
hand_over
key m
wait_until 3 saves_say "$long" 'muted = true\n' || fail "$case_name: M did not save: $(od -c "$long")"
[ -L "$settings_file" ] || fail "$case_name: the link was replaced"
[ "$(ls -A "$work/elsewhere")" = "${long##*/}" ] || fail "$case_name: left behind: $(ls -A "$work/elsewhere")"
game_alive || fail "$case_name: the game stopped: $(cat "$work/stderr")"

case_name="config.toml mode 0444"
rm "$settings_file"
printf 'muted = true\n' >"$settings_file"
hand_over
chmod 444 "$settings_file"
key m
wait_for_exit 10
[ "$game_status" -eq 1 ] || fail "$case_name: the game ended with status $game_status"
[ ! -s "$work/stdout" ] || fail "$case_name: standard output was not empty"
[ "$(cat "$work/stderr")" = "Error: Permission denied" ] || fail "$case_name: standard error: $(cat "$work/stderr")"
saves_say "$settings_file" 'muted = true\n' || fail "$case_name: the file was changed: $(od -c "$settings_file")"
[ "$(stat -c %a "$settings_file")" = 444 ] || fail "$case_name: the mode is $(stat -c %a "$settings_file")"
[ "$(ls -A "$settings_dir")" = config.toml ] || fail "$case_name: left behind: $(ls -A "$settings_dir")"

note "saves that keep the set-up: ok"
