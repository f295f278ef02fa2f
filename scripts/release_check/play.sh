#!/usr/bin/env bash
# scripts/play.sh as a player starts it, in a window on a private X server; run from the root
# of a clone by scripts/release_check.sh. The window is closed as a desktop closes it (the
# window manager sends WM_DELETE_WINDOW) once it shows the game's first frame, and the game must
# then end with status 0, having printed nothing on standard error. play.sh builds first; its
# build output goes to standard output, and warnings or messages to standard error count too.
set -u
scratch=$(mktemp -d)
cleanup() {
  kill $(jobs -p) 2>/dev/null
  wait
  rm -rf "$scratch"
}
trap cleanup EXIT
source tests/e2e/xvfb.sh
if ! start_xvfb "$scratch" -screen 0 800x600x24 -nolisten tcp; then
  cat "$scratch/xvfb.log"
  echo "FAIL: Xvfb did not start"
  exit 1
fi
scripts/play.sh >"$scratch/stdout" 2>"$scratch/stderr" &
game=$!
start=$SECONDS

show_output() {
  cat "$scratch/stdout"
  if [ -s "$scratch/stderr" ]; then
    echo "--- standard error:"
    cat "$scratch/stderr"
  fi
}

# SDL may make a window and drop it while it sets up its renderer; the window that shows the
# game's first frame (the well's white border) is the one that stays.
window=""
painted() {
  local found pixel
  found=$(xdotool search --onlyvisible --name '^Kolvex$' 2>/dev/null | head -n 1)
  [ -n "$found" ] || return 1
  pixel=$(timeout 10 import -window "$found" -crop 1x1+140+30 -depth 8 txt:- 2>/dev/null)
  [[ $pixel == *"#FFFFFF"* ]] || return 1
  window=$found
}
# The bound is for the build as well as the start.
until painted; do
  if ! kill -0 "$game" 2>/dev/null || [ $((SECONDS - start)) -gt 1800 ]; then
    show_output
    echo "FAIL: no window titled Kolvex showed the game"
    exit 1
  fi
  sleep 0.2
done
echo "the game showed its first frame $((SECONDS - start)) s after scripts/play.sh started (the build included)"

openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
# The close is sent again until the game ends, in case the window manager had not taken the
# window in hand yet when the first one came.
closed=0
for ((i = 0; i < 300; i++)); do
  wmctrl -i -c "$window" >/dev/null 2>&1
  if ! kill -0 "$game" 2>/dev/null; then
    closed=1
    break
  fi
  sleep 0.1
done
show_output
if [ "$closed" != 1 ]; then
  echo "FAIL: the game did not end within 30 s of the close request"
  exit 1
fi
wait "$game"
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: scripts/play.sh ended with status $status"; exit 1; }
[ ! -s "$scratch/stderr" ] || { echo "FAIL: scripts/play.sh printed on standard error"; exit 1; }
echo "closed; status 0, nothing on standard error"
