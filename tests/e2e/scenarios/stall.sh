# The game stopped for ten seconds while it has the focus (as by a suspended machine, heavy
# swapping or a SIGSTOP), then continued: it goes on where it stood. The falling piece keeps
# its pace instead of playing the lost time back by itself, dropping a row every few
# milliseconds and locking.
source "$(dirname "$0")/../harness.sh"

launch

# The X server keeps the stopped game's window as it was last drawn: the picture at the stop.
kill -STOP "$game_pid"
s=$(shoot)
read_piece "$s"
kind=$piece_kind
top=$(top_row "$piece")
[ "$top" -le 10 ] || fail "the $kind piece was already at row $top before the stall"

# The stall itself: the point is that nothing happens during it.
sleep 10
kill -CONT "$game_pid"
continued=$(now_ms)
# A second of play after it: two rows at level 1's pace. Played back, the stall was 600 ticks,
# twenty rows, which would have put the piece on the floor and locked it within 0.6 s.
sleep 1
s=$(shoot)
played=$(($(now_ms) - continued))
picture=$(board_of "$s")
[ "$(letters_on "$picture")" = "$kind" ] && [ "$(cells "$kind" "$picture" | wc -l)" -eq 4 ] \
    || fail "the $kind piece locked within $played ms after the stall:"$'\n'"$picture"
now_top=$(top_row "$(cells "$kind" "$picture")")
# Level 1 falls a row every 30 ticks (half a second); the few steps a stall may still owe are
# less than one more row, and one more is allowed for a step that was just due.
allowed=$((top + played / 500 + 2))
note "after a stall of 10 s the $kind piece went from row $top to row $now_top in $played ms (at most $allowed)"
[ "$now_top" -le "$allowed" ] || fail "the $kind piece fell from row $top to row $now_top in $played ms after the stall"

close_and_expect_clean_exit
note "stall: ok"
