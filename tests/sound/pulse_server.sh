# A private PulseAudio server for tests, sourced by the scripts that play through it: a null
# sink whose monitor a test records with parec, in a runtime folder of its own under the
# caller's work folder, reached only through its own socket. No client it serves may start
# or find any other server (autospawn is off, PULSE_SERVER names this one), so the machine's
# own sound server, if it has one, is never touched.
#
#   start_pulse DIR      starts it, exports what clients need, sets pulse_pid
#   stop_pulse           ends it
#   record_monitor FILE  starts parec on the sink's monitor (raw s16le stereo 44100), sets parec_pid
#
# Runs as root too (as in CI): the server then warns that it is not meant for root, and works.

pulse_pid=""
parec_pid=""
PULSE_SINK_NAME=kolvex_test

start_pulse() {
    local dir=$1
    mkdir -p "$dir/runtime" "$dir/home" "$dir/state"
    chmod 700 "$dir/runtime"
    printf 'autospawn = no\n' >"$dir/client.conf"
    export XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime/pulse" PULSE_STATE_PATH="$dir/state"
    export PULSE_CLIENTCONFIG="$dir/client.conf" PULSE_SERVER="unix:$dir/native"
    pulse_log="$dir/pulse.log"
    HOME="$dir/home" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --log-target=stderr --log-level="${PULSE_LOG_LEVEL:-notice}" \
        -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
        -L "module-null-sink sink_name=$PULSE_SINK_NAME rate=44100 channels=2" \
        </dev/null >"$pulse_log" 2>&1 &
    pulse_pid=$!
    local i
    for i in $(seq 100); do
        if HOME="$dir/home" pactl info >/dev/null 2>&1; then
            return 0
        fi
        kill -0 "$pulse_pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "the private PulseAudio server did not start:" >&2
    cat "$pulse_log" >&2
    return 1
}

record_monitor() {
    parec --device="$PULSE_SINK_NAME.monitor" --format=s16le --rate=44100 --channels=2 \
        --latency-msec=5 --raw "$1" </dev/null 2>>"$pulse_log" &
    parec_pid=$!
}

stop_pulse() {
    if [ -n "$parec_pid" ]; then
        kill "$parec_pid" 2>/dev/null || true
        wait "$parec_pid" 2>/dev/null || true
        parec_pid=""
    fi
    if [ -n "$pulse_pid" ]; then
        kill "$pulse_pid" 2>/dev/null || true
        wait "$pulse_pid" 2>/dev/null || true
        pulse_pid=""
    fi
}
