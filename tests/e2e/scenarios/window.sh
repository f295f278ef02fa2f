# The real window: one top-level window titled "Kolvex", 480 x 480, that cannot be resized;
# a close request ends the program quietly with success, and nothing is saved on the way out.
source "$(dirname "$0")/../harness.sh"

launch

# Counted are the windows one sees: mapped and drawn (InputOutput). SDL may keep windows of its
# own that are neither, such as SDL 3's hidden 1 x 1 input-only window on X11.
toplevel=
while read -r child; do
  info=$(xwininfo -id "${child%% *}")
  if grep -q '^  Class: InputOutput$' <<<"$info" && grep -q '^  Map State: IsViewable$' <<<"$info"; then
    toplevel+=${toplevel:+$'\n'}$child
  fi
done < <(xwininfo -root -children | sed -n 's/^ \+\(0x[0-9a-f]\+ .*\)/\1/p')
[ -n "$toplevel" ] && [ "$(wc -l <<<"$toplevel")" -eq 1 ] ||
  fail "expected one mapped top-level window, found:"$'\n'"$toplevel"$'\n'"of:"$'\n'"$(xwininfo -root -children)"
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
