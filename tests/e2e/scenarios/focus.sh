# Losing the keyboard focus stops the game without pausing it: nothing falls and no "Paused"
# shows; with the focus back, play goes on where it stood.
source "$(dirname "$0")/../harness.sh"

well_still() {
    local a b
    a=$(shoot)
    sleep 0.7
    b=$(shoot)
    # Longer than a gravity step at level 1: a well that did not change has stopped.
    [ "$(diff_of "$a" "$b" 130 0 350 440)" -eq 0 ]
}

launch
read_piece "$(shoot)"
kind=$piece_kind

root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
xdotool windowfocus "$root"
wait_until 5 well_still || fail "the game went on without the keyboard focus"
[ "$(count_of "$(shoot)" 150 205 330 275 255 255 255)" -eq 0 ] || fail "losing the focus showed \"Paused\""

focus_game
top=$(top_row "$(cells_now "$kind")")
wait_until 3 eval '[ "$(top_row "$(cells_now "$kind")")" -gt "$top" ]' || fail "the $kind piece did not fall on with the focus back"

close_and_expect_clean_exit
note "focus: ok"
