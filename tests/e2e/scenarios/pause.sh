# Escape shows "Paused" over the well and stops the fall; Escape again takes it away and the
# piece falls on. A close request while paused ends the program like any other.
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
read -r min_x _ max_x _ <<<"$(bounds_of "$s" $paused_area 255 255 255)"
centre=$(((min_x + max_x) / 2))
[ "$centre" -ge 236 ] && [ "$centre" -le 248 ] || fail "\"Paused\" is centred on x=$centre, not on the well"

# Two gravity steps would fall in this time; paused, the well does not change at all.
sleep 1.2
[ "$(diff_of "$s" "$(shoot)" 130 0 350 440)" -eq 0 ] || fail "the well changed while paused"

key Escape
wait_until 3 eval '[ "$(white_in_middle "$(shoot)")" -eq 0 ]' || fail "a second Escape did not take \"Paused\" away"
top=$(top_row "$(cells_now "$kind")")
wait_until 3 eval '[ "$(top_row "$(cells_now "$kind")")" -gt "$top" ]' || fail "the $kind piece did not fall after the pause"

key Escape
wait_until 3 eval '[ "$(white_in_middle "$(shoot)")" -gt 30 ]' || fail "Escape did not pause again"
close_and_expect_clean_exit
note "pause: ok"
