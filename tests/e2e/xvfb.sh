# A private X server for one test, on a display number that no other test holds.
#
# Xvfb's own choice of a free number (-displayfd alone) was not safe with many servers starting
# and stopping side by side under ctest -j: a game once found no server at the number Xvfb had
# just reported, as the servers' probing of each other's sockets raced. So the number is
# claimed here with a lock of our own, held until the test's shell ends, and only then handed
# to Xvfb; a number that some other server already has makes Xvfb give up, and the next
# number is tried.
#
# Every server runs with -noreset. Without it, an X server resets when its last client leaves,
# and the reset closes every connection that came in meanwhile and had not finished its
# handshake: a client that starts just as another ends (a game just after the readiness check,
# one game after the other on the same display) is turned away, and SDL then finds no display
# although the server takes every later client.
#
# start_xvfb FOLDER XVFB-OPTIONS...: starts Xvfb, waits until it takes connections, exports
# DISPLAY and sets xvfb_pid. Called again in the same test, it starts a new server on the same
# number (the old one must have ended).

xvfb_pid=""
xvfb_number=""

# try_xvfb FOLDER NUMBER OPTIONS...: the server on that number, ready; fails if it ends first.
try_xvfb() {
    local folder=$1 number=$2
    shift 2
    rm -f "$folder/display"
    Xvfb ":$number" -displayfd 3 -noreset "$@" 3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local deadline=$((SECONDS + 30))
    until [ -s "$folder/display" ]; do
        if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$SECONDS" -gt "$deadline" ]; then
            kill "$xvfb_pid" 2>/dev/null || true
            wait "$xvfb_pid" 2>/dev/null || true
            xvfb_pid=""
            return 1
        fi
        sleep 0.05
    done
    export DISPLAY=":$number"
}

start_xvfb() {
    local folder=$1
    shift
    if [ -n "$xvfb_number" ]; then
        try_xvfb "$folder" "$xvfb_number" "$@"
        return
    fi
    local locks number i first
    # A folder for each user: one made by another user (root's test run, say) would not let
    # this one make its locks. Servers of two users on one number still cannot clash, since
    # the later one gives up.
    locks="$(dirname "$(mktemp -u)")/kolvex-x-displays-$(id -u)"
    mkdir -p "$locks" || return 1
    # Numbers 100 to 499, far above those a desktop or xvfb-run uses; each test starts its
    # search at a different place so that they rarely queue for the same lock.
    first=$(($$ % 400))
    for ((i = 0; i < 400; i++)); do
        number=$((100 + (first + i) % 400))
        exec {xvfb_lock}>"$locks/$number" || return 1
        if flock -n "$xvfb_lock"; then
            if try_xvfb "$folder" "$number" "$@"; then
                xvfb_number=$number
                return 0
            fi
        fi
        exec {xvfb_lock}>&-
    done
    return 1
}
