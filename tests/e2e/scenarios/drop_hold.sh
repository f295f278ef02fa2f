# Space lands the piece where its ghost showed and brings in the NEXT kind; Up puts the piece
# in the HOLD panel, once per piece; a held Down makes the piece fall faster.
# Where a new piece must be seen at the top, the game is frozen (no focus) with the key that
# brought it in, so that gravity cannot take it down while the screenshots are taken.
source "$(dirname "$0")/../harness.sh"

launch
freeze
s=$(shoot)
read_piece "$s"
first=$piece_kind
next=$(next_kind "$s")
ghost=$(cells g "$(board_of "$s")")

key_frozen space
landed() {
    local picture
    picture=$(board_of "$(shoot)")
    [ "$(cells "$first" "$picture")" = "$ghost" ] && [ -n "$(cells "$next" "$picture")" ]
}
wait_until 3 landed || fail "Space did not land the $first piece on its ghost and bring in $next:"$'\n'"$(board_of "$(shoot)")"
s=$(shoot)
row=$(placed_as "$next" 0 3 "$(cells "$next" "$(board_of "$s")")") || fail "the $next piece did not come in at column 3"
[ "$row" -le 0 ] || fail "the $next piece came in at row $row, not at the top"
third=$(next_kind "$s")
[ ${#third} -eq 1 ] && [ "$third" != "$next" ] && [ "$third" != "$first" ] || fail "NEXT did not move on (shows '$third')"

key_frozen Up
wait_until 3 eval '[ "$(hold_kind "$(shoot)")" = "$next" ]' || fail "Up did not put $next in the HOLD panel"
# Four whole cells, ending at the panel's right edge x = 120 whatever the kind.
s=$(shoot)
[ "$(count_of "$s" 20 60 130 180 $(colour_of "$next"))" -eq 1600 ] || fail "HOLD does not show four cells of $next"
read -r _ _ hold_right _ <<<"$(bounds_of "$s" 20 60 130 180 $(colour_of "$next"))"
[ "$hold_right" -eq 119 ] || fail "the held $next ends at x=$hold_right, not at the panel's edge"
wait_until 3 eval 'piece_at "$third" 0 3' || fail "Up did not bring in the $third piece at column 3"
s=$(shoot)
[ -z "$(cells "$next" "$(board_of "$s")")" ] || fail "the held $next piece is still on the board"
[ "$(top_row "$(cells "$third" "$(board_of "$s")")")" -le 1 ] || fail "the $third piece did not come in at the top"

# A second hold for the same piece is refused. The Left after it shows that both were handled.
focus_game
key Up Left
wait_until 3 piece_at "$third" 0 2 || fail "Left after a refused hold did not move the $third piece"
s=$(shoot)
[ "$(hold_kind "$s")" = "$next" ] || fail "a second hold changed the HOLD panel to '$(hold_kind "$s")'"

# Soft drop: ten rows take ten gravity steps, five seconds at level 1, but half a second
# with Down held.
top=$(top_row "$(cells_now "$third")")
start=$(now_ms)
xdotool keydown Down
fell() { [ "$(top_row "$(cells_now "$third")")" -ge $((top + 10)) ]; }
if ! wait_until 5 fell; then
    xdotool keyup Down
    fail "the $third piece did not fall ten rows with Down held"
fi
elapsed=$(($(now_ms) - start))
xdotool keyup Down
[ "$elapsed" -lt 2500 ] || fail "ten rows took $elapsed ms with Down held, no faster than without"

close_and_expect_clean_exit
note "drop and hold: ok ($first, $next, $third; ten rows in $elapsed ms)"
