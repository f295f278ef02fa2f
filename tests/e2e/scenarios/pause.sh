# Escape shows "Paused" over the well and stops the fall; while paused every other key, the
# mouse and typed text change nothing; Escape again takes the text away and the piece falls
# on. A close request while paused ends the program like any other.
source "$(dirname "$0")/../harness.sh"

# The "Paused" text lies across the middle of the well, centred on x = 240 (drawn 2 px right).
paused_area="150 205 330 275"
white_in_middle() { count_of "$1" $paused_area 255 255 255; }

launch
s=$(shoot)
read_piece "$s"
kind=$piece_kind
[ "$(white_in_middle "$s")" -eq 0 ] || fail "white in the middle of the well before the pause"

key Escape
wait_until 3 eval '[ "$(white_in_middle "$(shoot)")" -gt 30 ]' || fail "Escape did not show \"Paused\""
s=$(shoot)
paused_row=$(placed_as "$kind" 0 3 "$(cells "$kind" "$(board_of "$s")")") \
    || fail "the $kind piece is not where it came in:"$'\n'"$(board_of "$s")"
read -r min_x _ max_x _ <<<"$(bounds_of "$s" $paused_area 255 255 255)"
centre=$(((min_x + max_x) / 2))
[ "$centre" -ge 236 ] && [ "$centre" -le 248 ] || fail "\"Paused\" is centred on x=$centre, not on the well"

# Two gravity steps would fall in this time; paused, the well does not change at all.
sleep 1.2
[ "$(diff_of "$s" "$(shoot)" 130 0 350 440)" -eq 0 ] || fail "the well changed while paused"

# Moves, turns, hold, drop, mute and restart while paused, and the mouse and typed text.
xdotool mousemove --window "$wid" 240 240 click 1 click 3
key Left Right x z Up space m Return a q
[ "$(diff_of "$s" "$(shoot)" 130 0 350 440)" -eq 0 ] || fail "the well changed while paused"

key Escape
wait_until 3 eval '[ "$(white_in_middle "$(shoot)")" -eq 0 ]' || fail "a second Escape did not take \"Paused\" away"
s=$(shoot)
row=$(placed_as "$kind" 0 3 "$(cells "$kind" "$(board_of "$s")")") \
    || fail "keys pressed while paused moved or turned the $kind piece:"$'\n'"$(board_of "$s")"
# One gravity step may come between the Escape and the screenshot, no more.
[ "$row" -le $((paused_row + 1)) ] || fail "keys pressed while paused dropped the $kind piece (row $paused_row to $row)"
[ -z "$(hold_kind "$s")" ] || fail "Up while paused put a piece on hold"
cmp -s "$settings_file" <(printf 'muted = false') || fail "M while paused wrote the settings file"
top=$(top_row "$(cells_now "$kind")")
wait_until 3 eval '[ "$(top_row "$(cells_now "$kind")")" -gt "$top" ]' || fail "the $kind piece did not fall after the pause"

key Escape
wait_until 3 eval '[ "$(white_in_middle "$(shoot)")" -gt 30 ]' || fail "Escape did not pause again"
close_and_expect_clean_exit
note "pause: ok"
