# Private sound servers for tests, sourced by the scripts that play through them. Each has a
# null sink named kolvex_test whose monitor a test records with parec, lives in a runtime folder
# of its own under the caller's work folder (with its own home and state folders), and is
# reached only through its own sockets. No client it serves may start or find any other server
# (autospawn is off, PULSE_SERVER and XDG_RUNTIME_DIR name this one), so the machine's own sound
# server, if it has one, is never touched.
#
#   pulseaudio  PulseAudio itself.
#   pipewire    PipeWire as a desktop runs it: a session bus of its own (dbus-daemon), pipewire
#               with the null sink, wireplumber (with no device monitor: it never opens the
#               machine's sound cards), and pipewire's PulseAudio server (the protocol-pulse
#               module, from a config file of ours, since Debian 12's pipewire-pulse package
#               would remove the pulseaudio package). PulseAudio clients reach it at the same
#               place as on a desktop, XDG_RUNTIME_DIR/pulse/native; native clients at
#               XDG_RUNTIME_DIR/pipewire-0.
#
#   start_server KIND DIR   starts it (or starts it again in the same place), exports what
#                           clients need; server_accepting_at is the wall time at which it
#                           first took a client
#   stop_server             ends it (PipeWire's session bus stays, as a desktop's does)
#   end_server              ends it and its session bus
#   record_monitor FILE TIMES
#                           records the sink's monitor (raw s16le stereo 44100) to FILE; each
#                           block is stamped as it arrives with a line "WALL_TIME BYTES" in
#                           TIMES (see probe/recording_probe.cpp); sets record_pid
#   stop_recording
#
# Runs as root too (as in CI): the servers then warn that they are not meant for root, and work.

server_kind=""
server_dir=""
server_log=""
server_pids=()
bus_pid=""
record_pid=""
stamp_pid=""
keeper_pid=""
keeper_stamp_pid=""
server_accepting_at=""
SINK_NAME=kolvex_test
# The recorder asks for a large latency: on PipeWire a recorder with a small one drives the
# graph's quantum itself and makes gaps of its own. The blocks then arrive late but each is
# stamped on arrival, and the earliest stamp tells where the samples were.
RECORD_LATENCY_MS=${RECORD_LATENCY_MS:-100}

server_started() {
    HOME="$server_dir/home" pactl info >/dev/null 2>&1 || return 1
    [ "$server_kind" = pulseaudio ] && return 0
    # PipeWire: wireplumber has made the null sink the default.
    HOME="$server_dir/home" pactl info 2>/dev/null | grep -q "^Default Sink: $SINK_NAME\$"
}

# PulseAudio's null sink renders its first block, of its largest latency (2 s), as soon as it
# is loaded, and sleeps until that block is played out; and after that it only wakes as often
# as the smallest latency its clients asked for when it last went to sleep. A stream that
# comes while it sleeps is not heard until it wakes, as it would be at once on a real device.
# So a reader of its monitor with a small latency stays connected for as long as the server
# runs (the sink then wakes every 5 ms), and the server counts as started once that reader
# has had its first samples.
sink_awake() {
    [ "$server_kind" = pulseaudio ] || return 0
    if [ -z "$keeper_pid" ]; then
        : "${RECORDING_PROBE:?}"
        rm -f "$server_dir/keeper.times" "$server_dir/keeper.fifo"
        mkfifo "$server_dir/keeper.fifo"
        "$RECORDING_PROBE" stamp /dev/null "$server_dir/keeper.times" <"$server_dir/keeper.fifo" &
        keeper_stamp_pid=$!
        parec --device="$SINK_NAME.monitor" --latency-msec=5 --raw </dev/null >"$server_dir/keeper.fifo" 2>/dev/null &
        keeper_pid=$!
        server_pids+=("$keeper_pid")
    fi
    [ -s "$server_dir/keeper.times" ]
}

start_server() {
    server_kind=$1
    server_dir=$2
    local dir=$server_dir
    mkdir -p "$dir/runtime" "$dir/home" "$dir/state" "$dir/config"
    chmod 700 "$dir/runtime"
    printf 'autospawn = no\n' >"$dir/client.conf"
    export XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime/pulse" PULSE_STATE_PATH="$dir/state"
    export PULSE_CLIENTCONFIG="$dir/client.conf"
    export PIPEWIRE_RUNTIME_DIR="$dir/runtime"
    unset PIPEWIRE_REMOTE
    server_log="$dir/$server_kind.log"
    server_accepting_at=""
    case $server_kind in
    pulseaudio) start_pulseaudio ;;
    pipewire) start_pipewire ;;
    *)
        echo "no such sound server: $server_kind" >&2
        return 1
        ;;
    esac
    local i
    for i in $(seq 200); do
        if server_started; then
            [ -n "$server_accepting_at" ] || server_accepting_at=$EPOCHREALTIME
            sink_awake && return 0
        fi
        local pid
        for pid in "${server_pids[@]}"; do
            kill -0 "$pid" 2>/dev/null || break 2
        done
        sleep 0.05
    done
    echo "the private $server_kind server did not start:" >&2
    cat "$dir"/*.log >&2
    return 1
}

start_pulseaudio() {
    local dir=$server_dir
    export PULSE_SERVER="unix:$dir/native"
    HOME="$dir/home" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --log-target=stderr --log-level="${PULSE_LOG_LEVEL:-notice}" \
        -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
        -L "module-null-sink sink_name=$SINK_NAME rate=44100 channels=2" \
        </dev/null >>"$server_log" 2>&1 &
    server_pids=($!)
}

# pipewire.conf as the machine has it, less what does not belong in a test: the overrides for
# virtual machines (a larger smallest quantum than a desktop has: vm.overrides up to PipeWire
# 0.3, a rule on cpu.vm.name in context.properties.rules from 1.0), the portal module (it asks
# the desktop's portal over the bus) and the X11 bell; and with the null sink added.
write_pipewire_conf() {
    local source=/usr/share/pipewire/pipewire.conf
    [ -r "$source" ] || { echo "no $source: is pipewire installed?" >&2; return 1; }
    awk -v sink="$SINK_NAME" '
        function depth_of(line,  opened, closed) {
            opened = gsub(/[{[]/, "&", line)
            closed = gsub(/[]}]/, "&", line)
            return opened - closed
        }
        # Drops a block that starts on a matching line, up to its closing brace or bracket.
        skipping { depth += depth_of($0); if (depth <= 0) skipping = 0; next }
        /^[[:space:]]*vm\.overrides[[:space:]]*=/ || /^[[:space:]]*context\.properties\.rules[[:space:]]*=/ ||
        /name[[:space:]]*=[[:space:]]*libpipewire-module-(portal|x11-bell)/ {
            depth = depth_of($0)
            if (depth > 0) skipping = 1
            next
        }
        { print }
        /^context\.objects[[:space:]]*=[[:space:]]*\[/ {
            print "    { factory = adapter"
            print "        args = {"
            print "            factory.name = support.null-audio-sink"
            print "            node.name = " sink
            print "            node.description = \"Kolvex test sink\""
            print "            media.class = Audio/Sink"
            print "            audio.position = [ FL FR ]"
            print "            monitor.channel-volumes = true"
            print "            object.linger = true"
            print "        }"
            print "    }"
        }' "$source" >"$server_dir/pipewire.conf"
    grep -q "support.null-audio-sink" "$server_dir/pipewire.conf" || { echo "$source has no context.objects" >&2; return 1; }
}

# pipewire's PulseAudio server, as pipewire-pulse.conf sets it up.
write_pipewire_pulse_conf() {
    cat >"$server_dir/pipewire-pulse.conf" <<'EOF'
context.properties = {
    log.level = 2
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt
        args = { nice.level = -11 }
        flags = [ ifexists nofail ]
    }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse
        args = { server.address = [ "unix:native" ] }
    }
]
stream.properties = {
}
EOF
}

# wireplumber with its device monitors off, for 0.4 (Lua) and 0.5 (its own format) alike.
write_wireplumber_conf() {
    local conf=$server_dir/config/wireplumber
    mkdir -p "$conf/main.lua.d" "$conf/bluetooth.lua.d" "$conf/wireplumber.conf.d"
    cat >"$conf/main.lua.d/90-kolvex-test.lua" <<'EOF'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
EOF
    printf 'bluez_monitor.enabled = false\n' >"$conf/bluetooth.lua.d/90-kolvex-test.lua"
    cat >"$conf/wireplumber.conf.d/90-kolvex-test.conf" <<'EOF'
wireplumber.profiles = {
  main = {
    monitor.alsa = disabled
    monitor.alsa-midi = disabled
    monitor.bluez = disabled
    monitor.bluez-midi = disabled
    monitor.v4l2 = disabled
    monitor.libcamera = disabled
  }
}
EOF
}

start_pipewire() {
    local dir=$server_dir
    export PULSE_SERVER="unix:$dir/runtime/pulse/native"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/runtime/bus"
    if [ -z "$bus_pid" ] || ! kill -0 "$bus_pid" 2>/dev/null; then
        dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" \
            </dev/null >>"$dir/dbus.log" 2>&1 &
        bus_pid=$!
        local i
        for i in $(seq 100); do
            [ -S "$dir/runtime/bus" ] && break
            sleep 0.02
        done
    fi
    write_pipewire_conf || return 1
    write_pipewire_pulse_conf
    write_wireplumber_conf
    # Everything the servers read or keep stays in the test's folders.
    local -a env=(env HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state"
        XDG_DATA_HOME="$dir/home/.local/share" DISPLAY=)
    "${env[@]}" pipewire -c "$dir/pipewire.conf" </dev/null >>"$server_log" 2>&1 &
    server_pids=($!)
    local i
    for i in $(seq 100); do
        [ -S "$dir/runtime/pipewire-0" ] && break
        sleep 0.02
    done
    "${env[@]}" wireplumber </dev/null >>"$dir/wireplumber.log" 2>&1 &
    server_pids+=($!)
    "${env[@]}" pipewire -c "$dir/pipewire-pulse.conf" </dev/null >>"$dir/pipewire-pulse.log" 2>&1 &
    server_pids+=($!)
}

stop_server() {
    local i
    for ((i = ${#server_pids[@]} - 1; i >= 0; i--)); do
        kill "${server_pids[i]}" 2>/dev/null || true
        wait "${server_pids[i]}" 2>/dev/null || true
    done
    server_pids=()
    keeper_pid=""
    if [ -n "$keeper_stamp_pid" ]; then
        wait "$keeper_stamp_pid" 2>/dev/null || true
        keeper_stamp_pid=""
    fi
    rm -f "$server_dir/keeper.times" "$server_dir/keeper.fifo"
    # The sockets go with the server; a stale one left by a killed server would only mislead.
    rm -f "$server_dir/native" "$server_dir/runtime/pipewire-0" "$server_dir/runtime/pipewire-0.lock"
}

end_server() {
    stop_recording
    stop_server
    if [ -n "$bus_pid" ]; then
        kill "$bus_pid" 2>/dev/null || true
        wait "$bus_pid" 2>/dev/null || true
        bus_pid=""
    fi
}

record_monitor() {
    : "${RECORDING_PROBE:?}"
    local fifo
    fifo=$(mktemp -u "$server_dir/record.XXXXXX")
    mkfifo "$fifo"
    "$RECORDING_PROBE" stamp "$1" "$2" <"$fifo" &
    stamp_pid=$!
    parec --device="$SINK_NAME.monitor" --format=s16le --rate=44100 --channels=2 \
        --latency-msec="$RECORD_LATENCY_MS" --raw </dev/null >"$fifo" 2>>"$server_dir/parec.log" &
    record_pid=$!
}

stop_recording() {
    if [ -n "$record_pid" ]; then
        kill "$record_pid" 2>/dev/null || true
        wait "$record_pid" 2>/dev/null || true
        record_pid=""
    fi
    # The stamper sees the end of its input and finishes.
    if [ -n "$stamp_pid" ]; then
        wait "$stamp_pid" 2>/dev/null || true
        stamp_pid=""
    fi
}
