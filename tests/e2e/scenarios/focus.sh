# Losing the keyboard focus stops the game without pausing it: nothing falls and no "Paused"
# shows; with the focus back, play goes on where it stood.
source "$(dirname "$0")/../harness.sh"

launch
read_piece "$(shoot)"
kind=$piece_kind

freeze
[ "$(count_of "$(shoot)" 150 205 330 275 255 255 255)" -eq 0 ] || fail "losing the focus showed \"Paused\""

focus_game
top=$(top_row "$(cells_now "$kind")")
wait_until 3 eval '[ "$(top_row "$(cells_now "$kind")")" -gt "$top" ]' || fail "the $kind piece did not fall on with the focus back"

close_and_expect_clean_exit
note "focus: ok"
