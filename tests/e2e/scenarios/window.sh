# The real window: one top-level window titled "Kolvex", 480 x 480, that cannot be resized;
# a close request ends the program quietly with success, and nothing is saved on the way out.
source "$(dirname "$0")/../harness.sh"

launch

toplevel=$(xwininfo -root -children | grep -E '^ +0x[0-9a-f]+ ' || true)
[ "$(wc -l <<<"$toplevel")" -eq 1 ] || fail "expected one top-level window, found:"$'\n'"$toplevel"
grep -q '"Kolvex"' <<<"$toplevel" || fail "the top-level window is not the game's: $toplevel"

[ "$(xprop -id "$wid" WM_NAME)" = 'WM_NAME(STRING) = "Kolvex"' ] || fail "WM_NAME: $(xprop -id "$wid" WM_NAME)"
[ "$(xprop -id "$wid" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Kolvex"' ] \
    || fail "_NET_WM_NAME: $(xprop -id "$wid" _NET_WM_NAME)"

geometry=$(xwininfo -id "$wid")
grep -q '^  Width: 480$' <<<"$geometry" || fail "the window is not 480 wide:"$'\n'"$geometry"
grep -q '^  Height: 480$' <<<"$geometry" || fail "the window is not 480 high:"$'\n'"$geometry"

# A window that cannot be resized tells the window manager so by equal minimum and maximum.
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
grep -q 'program specified minimum size: 480 by 480' <<<"$hints" || fail "no 480 x 480 minimum size:"$'\n'"$hints"
grep -q 'program specified maximum size: 480 by 480' <<<"$hints" || fail "no 480 x 480 maximum size:"$'\n'"$hints"

[ "$(cat "$settings_file")" = "muted = false" ] || fail "the settings file was not created at start-up"
# Let the settings file age by a second, so that a write on exit would show in its time stamp too.
sleep 1.1
close_and_expect_clean_exit
note "window: ok"
