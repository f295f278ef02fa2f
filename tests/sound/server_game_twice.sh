#!/usr/bin/env bash
# The minute of server_game.sh, and a second one only when the first had gaps and nothing
# else wrong: a gap can be another program's doing on a shared machine (the sound server's
# main thread is not realtime, on a desktop either), while a game that gaps by itself gaps
# in both. Every other failure counts at once. Usage as server_game.sh.
here=$(dirname "$0")
bash "$here/server_game.sh" "$@"
status=$?
[ "$status" -eq 3 ] || exit "$status"
echo "gaps in the first minute: a second minute decides" >&2
bash "$here/server_game.sh" "$@"
