#!/usr/bin/env bash
# Paints the busy game (with and without the overlays) on the software renderer of the
# headless driver and on OpenGL in a private Xvfb, and compares the pictures; then the same with
# thin lines and strokes of every length, which every renderer must put on the same pixels.
# Skips (status 77) where there is no Xvfb.
set -euo pipefail
: "${SCREENSHOT:?}" "${SHAPES:?}" "${RGBA_COMPARE:?}"

command -v Xvfb >/dev/null || { echo "no Xvfb here; skipped"; exit 77; }

# The private X server of the real-window tests, on a display number no other test holds.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/xvfb.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/kolvex-renderers.XXXXXX")
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" -screen 0 640x640x24 -nolisten tcp || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
display=$DISPLAY

# A tenth of the window may have edges rounded differently, by a few levels at most.
for variant in "" --overlays; do
    echo "frame ${variant:-without overlays}"
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$SCREENSHOT" "$work/software.rgba" $variant
    DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=opengl SDL_AUDIODRIVER=dummy \
        "$SCREENSHOT" "$work/hardware.rgba" $variant
    "$RGBA_COMPARE" "$work/software.rgba" "$work/hardware.rgba" 480 3 23040
done

# Every thin shape on the same pixels: a pixel covered on one renderer and not on the other
# differs by a whole colour; only the blending of translucent colours and of the glyphs' edges
# may round a few levels apart.
echo "thin shapes"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$SHAPES" "$work/software.rgba" >/dev/null
renderer=$(DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=opengl SDL_AUDIODRIVER=dummy "$SHAPES" "$work/hardware.rgba")
[ "$renderer" = opengl ] || { echo "asked for opengl, got the $renderer renderer" >&2; exit 1; }
"$RGBA_COMPARE" "$work/software.rgba" "$work/hardware.rgba" 480 3 230400
