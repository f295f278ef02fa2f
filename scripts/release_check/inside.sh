#!/usr/bin/env bash
# The part of scripts/release_check.sh that runs inside the fresh root, as its root: the
# README's test command as root, then its play command and its Install section as the user.
# Usage (inside the root): inside.sh <codename> <user>
set -uo pipefail
codename=$1
player=$2
logs=/kolvex-check/logs
mkdir -p "$logs"
chmod 755 /kolvex-check "$logs"
export DEBIAN_FRONTEND=noninteractive

results=()
failed=0
stamp() { date -u '+%H:%M:%S'; }

# step NAME LOG COMMAND...: runs the command with its output shown and kept in the log, and
# notes its time and status.
step() {
  local name=$1 log=$logs/$2 start status
  shift 2
  echo
  echo "$(stamp) ===== $name"
  start=$(date +%s)
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  local took=$(($(date +%s) - start))
  results+=("$(printf '%-58s %5d s  %s' "$name" "$took" "$([ "$status" -eq 0 ] && echo ok || echo "FAILED ($status)")")")
  [ "$status" -eq 0 ] || failed=1
  echo "$(stamp) ===== $name: ${took} s, status $status"
  return "$status"
}

# as_player COMMAND: a login shell of the user, in the user's clone, with the user's own
# environment (no XDG_RUNTIME_DIR: no login session made one).
as_player() { runuser -l "$player" -c "cd ~/kolvex && $1"; }

# The play command in a window on a private X server (play.sh beside this script).
play_in_window() { as_player 'bash /kolvex-check/play.sh'; }

installed() {
  dpkg-query -W -f='${Status} ${Version}\n' kolvex && dpkg-query -W -f='${Status}' kolvex | grep -q 'install ok installed'
}

echo "$(stamp) inside a fresh $codename root: $(. /etc/os-release && echo "$PRETTY_NAME"), $(nproc) processors"
step "apt-get update (the root's package lists)" apt-update.log apt-get update
step "scripts/test.sh (as root)" test.log bash -c 'cd ~/kolvex && scripts/test.sh'
# What the window check needs (test.sh has installed it already when it got that far).
step "the X server and tools of the window check" window-tools.log \
  apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends xvfb xdotool imagemagick openbox wmctrl
step "scripts/play.sh (as $player, on Xvfb, closed once painted)" play.log play_in_window
step "scripts/setup.sh package (as $player)" setup-package.log as_player 'scripts/setup.sh package'
step "dpkg-buildpackage -us -uc (as $player)" dpkg-buildpackage.log as_player 'dpkg-buildpackage -us -uc'
step "sudo apt install ../kolvex_*.deb (as $player)" apt-install.log \
  as_player 'sudo apt install -y ../kolvex_$(sed -n "1s/.*(\\(.*\\)).*/\\1/p" debian/changelog)_$(dpkg --print-architecture).deb'
step "kolvex installed" installed.log installed

echo
echo "===== $codename: $(. /etc/os-release && echo "$PRETTY_NAME"), $(nproc) processors"
echo "versions: $(dpkg-query -W -f='${Package} ${Version}\n' g++ cmake libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 debhelper lintian 2>/dev/null | paste -sd ';' | sed 's/;/; /g')"
printf '%s\n' "${results[@]}"
for log in test dpkg-buildpackage; do
  [ -f "$logs/$log.log" ] || continue
  echo "--- the test summaries of $log.log:"
  grep -E '^[0-9]+% tests passed|tests failed out of|^Total Test time|^The following tests|^[[:space:]]+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess|Not Run|Exception|Disabled|Skipped)|Skipped\)$' "$logs/$log.log"
done
if [ "$failed" -ne 0 ]; then
  echo "===== $codename: FAILED"
  exit 1
fi
echo "===== $codename: every step passed"
