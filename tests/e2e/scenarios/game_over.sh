# Hard drops stack pieces up to the top until the game is over: the board turns light grey and
# "Game Over" shows. M then changes nothing; Return starts a new game on an empty board.
source "$(dirname "$0")/../harness.sh"

game_over_text() { count_of "$1" 150 95 330 140 255 255 255; }
is_over() {
    local s picture
    s=$(shoot)
    picture=$(board_of "$s")
    [ -z "$(letters_on "$(sed -n '2,21p' <<<"$picture")")" ] && [ -n "$(cells x "$picture")" ] \
        && [ "$(game_over_text "$s")" -gt 30 ]
}

# Hard drops until the game is over; prints how many it took.
drop_until_over() {
    local drops=0
    while ! is_over; do
        drops=$((drops + 1))
        [ "$drops" -le 30 ] || fail "thirty hard drops did not end the game:"$'\n'"$(board_of "$(shoot)")"
        key space
    done
    echo "$drops"
}

launch
drops=$(drop_until_over)
s=$(shoot)
picture=$(board_of "$s")
# Stacked in columns 3 to 6, nothing else: no row was full.
[ -z "$(sed -n '2,21p' <<<"$picture" | cut -c1-3,8-10 | tr -cd x)" ] \
    || fail "locked cells outside the columns the drops filled:"$'\n'"$picture"
[ -n "$(next_kind "$s")" ] || fail "NEXT lost its colour at the end of the game"
read -r min_x _ max_x _ <<<"$(bounds_of "$s" 150 95 330 140 255 255 255)"
centre=$(((min_x + max_x) / 2))
[ "$centre" -ge 236 ] && [ "$centre" -le 248 ] || fail "\"Game Over\" is centred on x=$centre, not on the well"

before=$(stat -c '%s %y' "$settings_file")
# Frozen (no focus) with the keys, so that the new game's piece is still at the top when seen.
key_frozen m Return
fresh() {
    local s picture
    s=$(shoot)
    picture=$(board_of "$s")
    [ -z "$(cells x "$picture")" ] && [ "$(game_over_text "$s")" -eq 0 ] \
        && [ "$(letters_on "$picture" | wc -c)" -eq 1 ]
}
wait_until 3 fresh || fail "Return did not start a new game:"$'\n'"$(board_of "$(shoot)")"
read_piece "$(shoot)"
[ "$(top_row "$piece")" -le 1 ] || fail "the new game's piece is not at the top"
[ "$(stat -c '%s %y' "$settings_file")" = "$before" ] || fail "M after the game was over wrote the settings file"

# A close request while the game is over ends the program like any other.
focus_game
drop_until_over >/dev/null
close_and_expect_clean_exit
note "game over: ok after $drops drops"
