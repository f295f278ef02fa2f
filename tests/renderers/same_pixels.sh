#!/usr/bin/env bash
# Paints the busy game (with and without the overlays) on the software renderer of the
# headless driver and on OpenGL in a private Xvfb, and compares the pictures.
# Skips (status 77) where there is no Xvfb.
set -euo pipefail
: "${SCREENSHOT:?}" "${RGBA_COMPARE:?}"

command -v Xvfb >/dev/null || { echo "no Xvfb here; skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kolvex-renderers.XXXXXX")
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to descriptor 3. It must not reset when its
# last client leaves: the reset turns away a client that comes in at that moment, the next
# screenshot program here.
Xvfb -displayfd 3 -noreset -screen 0 640x640x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
display=":$(head -n1 "$work/display")"

# A tenth of the window may have edges rounded differently, by a few levels at most.
for variant in "" --overlays; do
    echo "frame ${variant:-without overlays}"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$SCREENSHOT" "$work/software.rgba" $variant
    DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=opengl SDL_AUDIODRIVER=dummy \
        "$SCREENSHOT" "$work/hardware.rgba" $variant
    "$RGBA_COMPARE" "$work/software.rgba" "$work/hardware.rgba" 480 3 23040
done
