# Left and Right move the piece a column, a held Left slides it to the wall, X and Z turn it.
# The game is kept frozen (no focus) while single keys are typed, which need no ticks, so that
# on a slow machine the piece cannot land before the last check; only the held Left runs it.
source "$(dirname "$0")/../harness.sh"

launch
freeze
s=$(shoot)
read_piece "$s"
kind=$piece_kind
if [ "$kind" = O ]; then
    # Turning an O shows nothing; drop it and play the next kind instead.
    kind=$(next_kind "$s")
    key_frozen space
    wait_until 5 eval '[ -n "$(cells_now "$kind")" ]' || fail "the $kind piece did not come in after the drop"
fi
x=$(grid_x "$kind" "$(left_col "$(cells_now "$kind")")")
[ "$x" -eq 3 ] || fail "the $kind piece did not start at column 3"

key_frozen Left
wait_until 3 piece_at "$kind" 0 2 || fail "Left did not move the $kind piece to column 2"
key_frozen Right
wait_until 3 piece_at "$kind" 0 3 || fail "Right did not move the $kind piece back to column 3"

# One press, held: a column at once, then the game's own repeat slides it on to the wall.
focus_game
xdotool keydown Left
if ! wait_until 3 piece_at "$kind" 0 0; then
    xdotool keyup Left
    fail "a held Left did not slide the $kind piece to the wall"
fi
sleep 0.3
piece_at "$kind" 0 0 || fail "the $kind piece left the wall while Left was held"
xdotool keyup Left
key Right
wait_until 3 piece_at "$kind" 0 1 || fail "Right did not move the $kind piece off the wall"
# Released, Left repeats no more: the piece stays in column 1.
sleep 0.4
piece_at "$kind" 0 1 || fail "the $kind piece moved on after Left was released"

freeze
key_frozen x
wait_until 3 piece_at "$kind" 1 1 || fail "X did not turn the $kind piece clockwise"
key_frozen z
wait_until 3 piece_at "$kind" 0 1 || fail "Z did not turn the $kind piece back"
key_frozen z
wait_until 3 piece_at "$kind" 3 1 || fail "Z did not turn the $kind piece counter-clockwise from rotation 0"

# The ghost follows: the same turned shape, in the same columns, on the floor.
picture=$(board_of "$(shoot)")
ghost=$(cells g "$picture")
ghost_row=$(placed_as "$kind" 3 1 "$ghost") || fail "the ghost does not match the turned piece:"$'\n'"$picture"
[ "$(bottom_row "$ghost")" -eq 19 ] || fail "the ghost is not on the floor (grid row $ghost_row):"$'\n'"$picture"

close_and_expect_clean_exit
note "moves: ok ($kind)"
