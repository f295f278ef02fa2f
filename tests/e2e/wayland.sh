#!/usr/bin/env bash
# The game under a Wayland compositor, with no X display: weston's headless backend drawing
# with pixman, on a socket of its own in a runtime folder of the test's own. SDL 3 (under
# sdl2-compat) picks Wayland by itself where a Wayland display exists, and SDL 2 does when
# there is no X display. The game must show its first frame in its window, go on running (the
# piece falls between two screenshots of the compositor's output, taken through weston's
# screenshooter) and print nothing on standard error.
#
# Mesa is asked for its software rasteriser outright, as there is no graphics device here (it
# would say so on standard error before falling back to it), and the sound goes to SDL's
# silent driver, as in every real-window test. Skips (status 77) where weston or ImageMagick
# is not installed, and with SDL before 2.28, whose Wayland driver crashes in SDL_Init on a
# compositor without a seat (Debian 12's 2.26).
#
# Expects KOLVEX, SCREEN_PROBE and KOLVEX_SDL_VERSION in the environment (set by tests.cmake).
set -euo pipefail
: "${KOLVEX:?}" "${SCREEN_PROBE:?}" "${KOLVEX_SDL_VERSION:?}"

skip() { echo "skipped: $*"; exit 77; }
command -v weston >/dev/null && command -v weston-screenshooter >/dev/null || skip "weston is not installed"
command -v convert >/dev/null || skip "ImageMagick is not installed"
oldest=2.28.0
[ "$(printf '%s\n' "$oldest" "$KOLVEX_SDL_VERSION" | sort -V | head -n 1)" = "$oldest" ] ||
  skip "SDL $KOLVEX_SDL_VERSION's Wayland driver crashes on a compositor without a seat"

work=$(mktemp -d -t kolvex-wayland.XXXXXX)
weston_pid=""
game_pid=""
cleanup() {
  local status=$?
  [ -z "$game_pid" ] || kill -KILL "$game_pid" 2>/dev/null || true
  [ -z "$weston_pid" ] || { kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; } || true
  if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "kept for a look: $work" >&2; fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ ! -s "$work/stderr" ] || { echo "--- the game's standard error:" >&2; cat "$work/stderr" >&2; }
  [ ! -s "$work/weston.log" ] || { echo "--- weston's log (the end):" >&2; tail -n 20 "$work/weston.log" >&2; }
  exit 1
}
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -le "$deadline" ] || return 1
    sleep 0.05
  done
}

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY SDL_VIDEODRIVER
socket=kolvex-wayland
# --debug lets weston-screenshooter read the output.
weston --backend=headless --renderer=pixman --width=800 --height=640 --socket="$socket" \
  --idle-time=0 --debug >"$work/weston.log" 2>&1 &
weston_pid=$!
compositor_ready() { [ -S "$XDG_RUNTIME_DIR/$socket" ] || { kill -0 "$weston_pid" 2>/dev/null || fail "weston ended at start"; false; }; }
wait_until 30 compositor_ready || fail "weston made no socket"
export WAYLAND_DISPLAY=$socket

LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy "$KOLVEX" >"$work/stdout" 2>"$work/stderr" &
game_pid=$!

# shot FILE: the compositor's whole output as a PPM.
shot() {
  local png
  rm -f "$work"/shots/*.png
  mkdir -p "$work/shots"
  (cd "$work/shots" && timeout 10 weston-screenshooter >/dev/null 2>&1) || return 1
  png=$(ls "$work"/shots/*.png 2>/dev/null | head -n 1)
  [ -n "$png" ] && convert "$png" "$1"
}

# The game's 480 x 480 window is the black square on weston's grey background, below the
# shell's panel (whose launcher icon has black in it too); its first frame shows the well's
# white border 140 pixels from its left edge, from 30 to 431 down.
x0="" y0=""
painted() {
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended"
  shot "$work/first.ppm" || return 1
  local bounds
  bounds=$("$SCREEN_PROBE" bounds "$work/first.ppm" 0 40 800 640 0 0 0)
  [ "$bounds" != none ] || return 1
  read -r x0 y0 x1 y1 <<<"$bounds"
  [ $((x1 - x0 + 1)) -eq 480 ] && [ $((y1 - y0 + 1)) -eq 480 ] || return 1
  [ "$("$SCREEN_PROBE" count "$work/first.ppm" $((x0 + 140)) $((y0 + 30)) $((x0 + 141)) $((y0 + 432)) 255 255 255)" -eq 402 ]
}
wait_until 30 painted || fail "no window of the game showed its first frame on the compositor's output"

# Still running: the piece falls, so the well changes between two screenshots.
moved() {
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended"
  shot "$work/later.ppm" || return 1
  [ "$("$SCREEN_PROBE" diff "$work/first.ppm" "$work/later.ppm" $((x0 + 141)) $((y0 + 31)) $((x0 + 341)) $((y0 + 431)))" -gt 0 ]
}
wait_until 30 moved || fail "the well did not change within 30 s: the game does not run on"

[ ! -s "$work/stderr" ] && [ ! -s "$work/stdout" ] ||
  fail "the game printed on Wayland: $(head -c 300 "$work/stdout")"
echo "the game ran on weston $(weston --version | awk '{ print $2 }') with SDL $KOLVEX_SDL_VERSION, nothing printed"
