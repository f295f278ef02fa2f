#!/usr/bin/env bash
# Starts a kolvex program on a private Xvfb display, as a player would from the menu, and closes
# its window the way a desktop does: the window manager sends WM_DELETE_WINDOW. Checks that the
# window appears with no icon of its own (the icon is for menus and launchers), that it carries
# the class the menu entry names, and that the program then ends with status 0, having printed
# nothing and written its settings file where the manual page says.
# Usage: open_and_close.sh <kolvex program: a path, or a name looked up on the path>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
program=$1

home=$scratch/home
config_home=$scratch/config
runtime=$scratch/runtime
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
export HOME=$home XDG_CONFIG_HOME=$config_home XDG_RUNTIME_DIR=$runtime SDL_AUDIODRIVER=dummy

# Waits until the command succeeds, for at most the given number of seconds.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# A display number of its own, shared with the real-window tests' way of claiming one.
source "$(dirname "$0")/../e2e/xvfb.sh"
if ! start_xvfb "$scratch" -screen 0 800x600x24 -nolisten tcp; then
  cat "$scratch/xvfb.log" >&2
  fail "Xvfb did not start"
  finish
fi
cleanups+=("kill $xvfb_pid; wait $xvfb_pid")

"$program" >"$scratch/stdout" 2>"$scratch/stderr" &
game=$!
cleanups+=("kill $game 2>/dev/null")

# SDL shows a window, destroys it and makes the one it keeps while it sets up its renderer;
# the window that shows the game's first frame (the well's white border) is the one that stays.
painted_window() {
  local found pixel
  found=$(xdotool search --onlyvisible --name '^Kolvex$' 2>/dev/null | head -n 1)
  [ -n "$found" ] || return 1
  pixel=$(timeout 10 import -window "$found" -crop 1x1+140+30 -depth 8 txt:- 2>/dev/null)
  [[ $pixel == *"#FFFFFF"* ]] || return 1
  window=$found
}
window=""
if ! wait_for 30 painted_window; then
  fail "no window titled Kolvex appeared and showed the game"
  cat "$scratch/stderr" >&2
  finish
fi

# Looked at before a window manager runs, since window managers put a stand-in icon of their
# own on windows without one.
icon=$(xprop -id "$window" _NET_WM_ICON 2>&1)
[[ $icon == *"not found"* ]] || fail "the window has an icon of its own: ${icon:0:80}"
class=$(xprop -id "$window" WM_CLASS 2>&1)
[[ $class == *'"kolvex"'* ]] || fail "the window's class is not kolvex, so menus cannot match it: $class"

openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
openbox=$!
cleanups+=("kill $openbox")

# The close is sent again until the program ends, in case the window manager had not taken the
# window in hand yet when the first one came.
closed() { ! kill -0 "$game" 2>/dev/null; }
ask_to_close() {
  wmctrl -i -c "$window" >/dev/null 2>&1
  wait_for 1 closed
}
if wait_for 30 ask_to_close; then
  wait "$game"
  status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status after its window was closed"
else
  fail "the program did not end within 30 seconds of the close request"
fi

[ -s "$scratch/stdout" ] && fail "the program printed to standard output: $(head -c 300 "$scratch/stdout")"
[ -s "$scratch/stderr" ] && fail "the program printed to standard error: $(head -c 300 "$scratch/stderr")"
settings=$config_home/Dunvorax/config.toml
[ "$(cat "$settings" 2>/dev/null)" = "muted = false" ] || fail "no default settings file at \$XDG_CONFIG_HOME/Dunvorax/config.toml"

finish
