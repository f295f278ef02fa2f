# Start-up: the settings file is created with its 13 bytes, and the first frame shows the
# well, a freshly spawned piece in rows 0 and 1, its ghost on the floor, the NEXT piece and
# the labels.
source "$(dirname "$0")/../harness.sh"

white="255 255 255"
grey="100 100 100"

# Looks for white pixels in a label's area; text is antialiased, but the cores of its strokes are white.
has_text() { [ "$(count_of "$1" "$2" "$3" "$4" "$5" 255 255 255)" -gt 2 ]; }

check_frame() {
    local s=$1 picture kind expected ghost
    picture=$(board_of "$s")
    kind=$(letters_on "$picture")
    [ ${#kind} -eq 1 ] || fail "expected one piece colour on the board:"$'\n'"$picture"
    first_top=$(top_row "$(cells "$kind" "$picture")")
    if [ "$first_top" != 0 ]; then
        # Gravity got in before the screenshot; the caller starts again.
        return 1
    fi

    expected=$(grid_cells "$kind" 0 3 -1)
    [ "$(cells "$kind" "$picture")" = "$expected" ] \
        || fail "the $kind piece is not at its spawn cells:"$'\n'"$picture"
    local bottom_of_grid=2
    [ "$kind" = I ] && bottom_of_grid=1
    ghost=$(grid_cells "$kind" 0 3 $((19 - bottom_of_grid)))
    [ "$(cells g "$picture")" = "$ghost" ] || fail "the ghost is not on the floor under the $kind piece:"$'\n'"$picture"
    [ "$(tr -cd 'IJLOSTZgx.' <<<"$picture" | tr -d '.g' | wc -c)" -eq 4 ] \
        || fail "the board shows more than the piece and its ghost:"$'\n'"$picture"

    # Border: white at columns 140 and 341 from row 30 to 431, and along rows 30 and 431
    # (the top row is covered by the piece's cells in row 0, so it is checked beside them).
    [ "$(count_of "$s" 140 30 141 432 255 255 255)" -eq 402 ] || fail "left border is not white"
    [ "$(count_of "$s" 341 30 342 432 255 255 255)" -eq 402 ] || fail "right border is not white"
    [ "$(count_of "$s" 140 431 342 432 255 255 255)" -eq 202 ] || fail "bottom border is not white"
    [ "$(count_of "$s" 140 30 200 31 255 255 255)" -eq 60 ] || fail "top border left of the piece is not white"
    [ "$(count_of "$s" 280 30 342 31 255 255 255)" -eq 62 ] || fail "top border right of the piece is not white"

    # Grid: grey columns at x = 160 .. 320 through the empty rows, no line at x = 340, no
    # horizontal lines (a cell row's top edge shows only the nine crossings).
    local j
    for j in 1 2 3 4 5 6 7 8 9; do
        [ "$(count_of "$s" $((140 + 20 * j)) 71 $((141 + 20 * j)) 370 100 100 100)" -eq 299 ] \
            || fail "grid line at x=$((140 + 20 * j)) is not grey through rows 2 to 16"
    done
    [ "$(count_of "$s" 340 31 341 431 0 0 0)" -eq 400 ] || fail "something is drawn at x=340"
    [ "$(count_of "$s" 141 110 340 111 100 100 100)" -eq 9 ] || fail "row 4's top edge is not black between the lines"
    [ "$(count_of "$s" 141 110 340 111 0 0 0)" -eq 190 ] || fail "row 4's top edge is not black between the lines"
    [ "$(pixel_of "$s" 160 250)" = "$grey" ] || fail "grid line pixel is not grey"
    [ "$(pixel_of "$s" 150 250)" = "0 0 0" ] || fail "empty cell is not black"

    # NEXT: another kind, its rotation-0 cells from x = 360, one row of cells below the label.
    local next top
    next=$(next_kind "$s")
    [ ${#next} -eq 1 ] || fail "expected one piece under NEXT, saw '$next'"
    [ "$next" != "$kind" ] || fail "NEXT shows the falling kind again"
    # The cells start one cell row below the label's height: y = H(NEXT) + 32 + 20.
    top=$(bounds_of "$s" 350 60 470 180 $(colour_of "$next"))
    [ "$top" != none ] || fail "no NEXT cells found"
    local left
    left=$(cut -d' ' -f1 <<<"$top")
    top=$(cut -d' ' -f2 <<<"$top")
    [ "$left" -eq "$([ "$next" = O ] && echo 380 || echo 360)" ] || fail "the NEXT $next starts at x=$left"
    [ "$top" -ge 70 ] && [ "$top" -le 100 ] || fail "the NEXT cells start at y=$top, not one cell below the label"
    local cell r c
    for cell in ${GRID[${next}0]}; do
        r=${cell%,*}
        c=${cell#*,}
        [ "$(kinds_in "$s" $((360 + 20 * c + 2)) $((top + 20 * (r - 1) + 2)) $((360 + 20 * c + 18)) $((top + 20 * (r - 1) + 18)))" = "$next" ] \
            || fail "NEXT cell ($r, $c) of $next is not painted"
    done
    [ "$(count_of "$s" 350 60 470 180 $(colour_of "$next"))" -eq 1600 ] || fail "NEXT does not show exactly four cells of $next"
    [ -z "$(hold_kind "$s")" ] || fail "HOLD shows a piece before any hold"

    # Labels and numbers, white, where the layout puts them (text is drawn 2 px right and down
    # of its anchor).
    has_text "$s" 362 32 440 60 || fail "no NEXT label"
    has_text "$s" 40 32 123 60 || fail "no HOLD label"
    has_text "$s" 30 232 123 260 || fail "no LEVEL label"
    has_text "$s" 362 232 460 260 || fail "no SCORE label"
    has_text "$s" 60 262 110 300 || fail "no level value under LEVEL"
    has_text "$s" 370 262 430 300 || fail "no score value under SCORE"
    has_text "$s" 2 2 80 24 || fail "no frame-rate text in the corner"
    [ "$(count_of "$s" 0 0 139 20 255 255 255)" -lt 400 ] || fail "the corner is too white for a small text"
    return 0
}

# Gravity's first step may come half a second after the start; on a busy machine the first
# picture can come later than that, and the game is started again.
attempts=8
for attempt in $(seq "$attempts"); do
    start_display
    start_game
    wait_for_first_frame
    [ "$(stat -c %s "$settings_file")" -eq 13 ] || fail "the new settings file is not 13 bytes"
    [ "$(cat "$settings_file")" = "muted = false" ] || fail "the new settings file does not say muted = false"
    if check_frame "$first_shot"; then
        close_and_expect_clean_exit
        note "first frame: ok (attempt $attempt)"
        exit 0
    fi
    close_and_expect_clean_exit
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    rm -rf "$XDG_CONFIG_HOME"
done
fail "in $attempts starts the first frame never showed the piece at the top; its top row was $first_top the last time"
