# A session without XDG_RUNTIME_DIR (a plain su or ssh login, a service): the game opens its
# window and runs as always, and nothing on the way, SDL or a library under it, says a word on
# standard error. Where SDL would try Wayland first, the Wayland client library complains of the
# missing runtime folder unless the game leaves Wayland out when no Wayland display is named.
source "$(dirname "$0")/../harness.sh"

unset XDG_RUNTIME_DIR WAYLAND_DISPLAY WAYLAND_SOCKET
launch
[ ! -s "$work/stderr" ] || fail "standard error while running: $(cat "$work/stderr")"
close_and_expect_clean_exit
note "no_runtime_dir: ok"
