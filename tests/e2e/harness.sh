# Shared pieces of the real-window scenarios: a private X server, the game started on it with
# a fresh home folder, keys typed with xdotool, screenshots taken with grab_window and read
# back with screen_probe.
#
# The game runs in real time here, so every wait is a poll for a condition with a bound;
# a fixed pause is used only where the point is that nothing happens during it.
#
# Expects KOLVEX, CLOSE_WINDOW, GRAB_WINDOW and SCREEN_PROBE in the environment (set by
# tests.cmake).

set -euo pipefail

: "${KOLVEX:?}" "${CLOSE_WINDOW:?}" "${GRAB_WINDOW:?}" "${SCREEN_PROBE:?}"

work=$(mktemp -d -t kolvex-e2e.XXXXXX)
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
game_pid=""
game_status=""
wid=""

export HOME="$work/home"
export XDG_CONFIG_HOME="$work/config"
# A runtime folder of the test's own: the sound server's client library keeps its files there,
# and would otherwise make a folder of its own under /tmp for every game and leave it behind.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
settings_dir="$XDG_CONFIG_HOME/Dunvorax"
settings_file="$settings_dir/config.toml"

cleanup() {
    local status=$?
    if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
        kill -KILL "$game_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if [ "$status" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "kept for a look: $work" >&2
    fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$work/stderr" ]; then
        echo "--- the game's standard error:" >&2
        cat "$work/stderr" >&2
    fi
    exit 1
}

note() { echo "$*"; }

# wait_until SECONDS COMMAND... : runs the command every 50 ms until it succeeds; fails the
# caller's condition (status 1) when the time is up.
wait_until() {
    local limit=$1
    shift
    local deadline=$((SECONDS + limit))
    # SECONDS counts whole seconds; one more round makes the bound at least `limit`.
    while true; do
        if "$@"; then
            return 0
        fi
        if [ "$SECONDS" -gt "$deadline" ]; then
            return 1
        fi
        sleep 0.05
    done
}

# A private X server (see xvfb.sh). The keyboard's own auto-repeat is pushed out of reach: a
# held key here is one press and one release, and the game's own repeat is what is tested.
# Xvfb reports its number once it listens; the display counts as started when a client of ours
# has been let in as well.
start_display() {
    start_xvfb "$work" -screen 0 640x520x24 -nolisten tcp -ardelay 30000 -arinterval 30000 \
        || fail "Xvfb did not start: $(cat "$work/xvfb.log" 2>/dev/null)"
    wait_until 5 eval 'timeout 5 xdpyinfo >/dev/null 2>&1' \
        || fail "the X server took no connections after saying it was ready: $(cat "$work/xvfb.log" 2>/dev/null)"
}

# start_game [STARTER]: starts the game in the background with the current environment; the
# audio driver is the silent dummy unless the scenario chose one. A scenario that needs the game
# started some other way (under a limit, say) names a function of its own that does it and sets
# game_pid.
start_plain_game() {
    SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$KOLVEX" >"$work/stdout" 2>"$work/stderr" &
    game_pid=$!
}
start_game() { "${1:-start_plain_game}"; }

game_alive() { kill -0 "$game_pid" 2>/dev/null; }

# The game's window once it is on the screen: a screenshot of a window not mapped yet would
# wait instead of failing.
find_window() {
    wid=$(xdotool search --onlyvisible --name '^Kolvex$' 2>/dev/null | head -n 1) || true
    [ -n "$wid" ]
}

# Waits for the game to end (bounded) and keeps its exit status in game_status.
wait_for_exit() {
    local limit=${1:-10}
    wait_until "$limit" eval '! game_alive' || fail "the game was still running after ${limit} s"
    set +e
    wait "$game_pid"
    game_status=$?
    set -e
}

# shoot: takes a screenshot of the game's window and prints the file's path.
# (It runs in a command substitution, so the file name cannot come from a counter here.)
# try_shoot does the same and fails quietly, for polls that may catch a window on its way out.
shoot() { try_shoot || fail "could not take a screenshot of window $wid"; }
try_shoot() {
    local file
    file=$(mktemp "$work/shot-XXXXXX.ppm")
    timeout 10 "$GRAB_WINDOW" "$wid" "$file" 2>>"$work/grab.log" || return 1
    echo "$file"
}

board_of() { "$SCREEN_PROBE" board "$1"; }
pixel_of() { "$SCREEN_PROBE" pixel "$1" "$2" "$3"; }
count_of() { "$SCREEN_PROBE" count "$@"; }
bounds_of() { "$SCREEN_PROBE" bounds "$@"; }
kinds_in() { "$SCREEN_PROBE" kinds "$@"; }
diff_of() { "$SCREEN_PROBE" diff "$@"; }

# The colour of a kind, as "R G B".
colour_of() {
    case $1 in
    I) echo 0 255 255 ;; J) echo 0 0 255 ;; L) echo 255 128 0 ;; O) echo 255 255 0 ;;
    S) echo 0 255 0 ;; T) echo 255 0 255 ;; Z) echo 255 0 0 ;;
    esac
}

# The panels: where the NEXT and HOLD pieces are painted, below their labels.
next_kind() { kinds_in "$1" 350 60 470 180; }
hold_kind() { kinds_in "$1" 20 60 130 180; }

# Board pictures have 21 lines: row -1 (above the well) first, then rows 0 to 19.
# cells LETTER PICTURE: prints "row col" for every cell of that letter.
cells() {
    awk -v want="$1" '{ for (c = 1; c <= 10; c++) if (substr($0, c, 1) == want) print NR - 2, c - 1 }' <<<"$2"
}

# The piece letters on a board picture, each once.
letters_on() { tr -cd 'IJLOSTZ' <<<"$1" | fold -w1 | sort -u | tr -d '\n'; }

# shape CELLS: the cells moved so that the smallest row and column are 0, in a fixed order,
# followed by " @ minrow mincol".
shape() {
    local minr minc
    minr=$(awk 'NF == 2 && (m == "" || $1 < m) { m = $1 } END { print m }' <<<"$1")
    minc=$(awk 'NF == 2 && (m == "" || $2 < m) { m = $2 } END { print m }' <<<"$1")
    echo "$(awk -v r="$minr" -v c="$minc" 'NF == 2 { print ($1 - r) "," ($2 - c) }' <<<"$1" | sort | tr '\n' ' ')@ $minr $minc"
}
top_row() { local s; s=$(shape "$1"); s=${s#*@ }; echo "${s% *}"; }
left_col() { local s; s=$(shape "$1"); echo "${s##* }"; }
bottom_row() { awk 'NF == 2 && (m == "" || $1 > m) { m = $1 } END { print m }' <<<"$1"; }

# The cells of each kind's grid in rotations 0, 1 and 3, as "row,col" of the 4 x 4 box.
declare -A GRID=(
    [I0]="1,0 1,1 1,2 1,3" [I1]="0,2 1,2 2,2 3,2" [I3]="0,1 1,1 2,1 3,1"
    [J0]="1,0 2,0 2,1 2,2" [J1]="1,1 1,2 2,1 3,1" [J3]="1,1 2,1 3,0 3,1"
    [L0]="1,2 2,0 2,1 2,2" [L1]="1,1 2,1 3,1 3,2" [L3]="1,0 1,1 2,1 3,1"
    [O0]="1,1 1,2 2,1 2,2" [O1]="1,1 1,2 2,1 2,2" [O3]="1,1 1,2 2,1 2,2"
    [S0]="1,1 1,2 2,0 2,1" [S1]="1,1 2,1 2,2 3,2" [S3]="1,0 2,0 2,1 3,1"
    [T0]="1,1 2,0 2,1 2,2" [T1]="1,1 2,1 2,2 3,1" [T3]="1,1 2,0 2,1 3,1"
    [Z0]="1,0 1,1 2,1 2,2" [Z1]="1,2 2,1 2,2 3,1" [Z3]="1,1 2,0 2,1 3,0"
)

# grid_cells KIND ROTATION X Y: the board cells ("row col" lines) of that piece placement.
grid_cells() {
    local cell
    for cell in ${GRID[$1$2]}; do
        echo "$(($4 + ${cell%,*})) $(($3 + ${cell#*,}))"
    done | sort -n -k1,1 -k2,2
}

sorted() { sort -n -k1,1 -k2,2 <<<"$1"; }

# cells_now KIND: the cells of that colour on a new screenshot.
cells_now() { cells "$1" "$(board_of "$(shoot)")"; }

# placed_as KIND ROTATION X CELLS: prints the row y at which that piece, in that rotation and
# at column x, covers exactly these cells; fails when there is no such row.
placed_as() {
    local y want
    want=$(sorted "$4")
    for y in $(seq -3 19); do
        if [ "$(grid_cells "$1" "$2" "$3" "$y")" = "$want" ]; then
            echo "$y"
            return 0
        fi
    done
    return 1
}

# piece_at KIND ROTATION X: the piece of that kind is now in that rotation at column x.
piece_at() { placed_as "$1" "$2" "$3" "$(cells_now "$1")" >/dev/null; }

# The column of the grid's left edge for a piece in rotation 0 whose cells start at `col`.
grid_x() { if [ "$1" = O ]; then echo $(($2 - 1)); else echo "$2"; fi; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Waits for the first painted frame: the white border's top-left corner. The screenshot that
# showed it is kept in first_shot, the earliest picture of the game there is.
# SDL shows a window, destroys it and makes the one it keeps while it sets up its renderer,
# so the window is looked up again until one of them shows a frame: that one stays.
wait_for_first_frame() {
    wait_until 20 eval 'find_window || ! game_alive' || fail "no window titled \"Kolvex\" appeared"
    # A game still running is one whose window was found (and wid set); asking for the window
    # once more could miss it while the window system is busy with it.
    if ! game_alive; then
        set +e
        wait "$game_pid"
        game_status=$?
        set -e
        fail "the game ended with status $game_status before its window appeared"
    fi
    wait_until 20 frame_painted || fail "the window never showed the well's border"
}
frame_painted() {
    local s
    find_window || return 1
    s=$(try_shoot) || return 1
    [ "$(pixel_of "$s" 140 30)" = "255 255 255" ] && first_shot=$s
}

# Gives the game's window the keyboard focus; keys typed from then on go to it.
focus_game() { xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"; }
key() { xdotool key --delay 30 "$@"; }

# Without the keyboard focus the game takes no ticks, so while the script looks at a picture
# gravity cannot get in between. SDL passes a focus change on some 200 ms late (a later change
# replaces one still waiting), so a few ticks may still run after the focus goes, never a
# whole gravity step of level 1 (30 ticks) more than the one a spawn may meet at once.

# well_still: two screenshots, longer apart than a gravity step at level 1, show the same well.
well_still() {
    local a b
    a=$(shoot)
    sleep 0.7
    b=$(shoot)
    [ "$(diff_of "$a" "$b" 130 0 350 440)" -eq 0 ]
}

# freeze: takes the focus away and waits until the game stands still. A focus given just
# before may not have reached the game yet, and then the loss does not either: the focus is
# given back for longer and taken again.
freeze() {
    local round
    for round in 1 2 3; do
        xdotool windowfocus "$(root_window)"
        wait_until 3 well_still && return 0
        focus_game
        sleep "0.$((round * 3))"
    done
    fail "the game went on without the keyboard focus"
}

# key_frozen KEYS...: on a frozen game, gives it the keyboard, types the keys and takes the
# focus away in the same xdotool call, so that the game handles the keys and the loss of focus
# together and takes hardly a tick in between.
key_frozen() {
    focus_game
    xdotool key --delay 30 "$@" windowfocus "$(root_window)"
}
root_window() { xwininfo -root | awk '/Window id:/ { print $4 }'; }

# A fresh game, started and painted, with the keyboard on it.
launch() {
    start_display
    start_game "$@"
    wait_for_first_frame
    focus_game
}

# The falling piece on a screenshot: sets piece_kind and piece (its cells), from a board that
# holds nothing else (no piece has locked yet). On a busy machine it may have fallen some rows
# since it came in; a scenario that cares where it came in checks that itself.
read_piece() {
    local picture
    picture=$(board_of "$1")
    piece_kind=$(letters_on "$picture")
    [ ${#piece_kind} -eq 1 ] || fail "expected one piece on the board, the board is:"$'\n'"$picture"
    piece=$(cells "$piece_kind" "$picture")
}

# Closes the window through the window manager protocol and expects the quiet, successful
# exit of a normal run; the settings file must be just as it was.
close_and_expect_clean_exit() {
    local before=""
    [ -e "$settings_file" ] && before=$(stat -c '%s %Y %y' "$settings_file")$(md5sum <"$settings_file")
    "$CLOSE_WINDOW" "$wid" || fail "could not send the close request"
    wait_for_exit 10
    [ "$game_status" -eq 0 ] || fail "the game ended with status $game_status after a close request"
    [ ! -s "$work/stdout" ] || fail "standard output was not empty: $(cat "$work/stdout")"
    [ ! -s "$work/stderr" ] || fail "standard error was not empty"
    local after=""
    [ -e "$settings_file" ] && after=$(stat -c '%s %Y %y' "$settings_file")$(md5sum <"$settings_file")
    [ "$before" = "$after" ] || fail "the settings file was written on exit"
}
