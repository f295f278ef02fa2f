#!/usr/bin/env bash
# scripts/setup.sh, run on a machine where every package is missing (stand-ins for dpkg-query,
# apt-get, id and sudo, on a path with nothing else of the system's): as root it installs the
# whole set through apt-get with the noninteractive frontend; as a user it goes through sudo
# and keeps that frontend, which sudo's own environment would drop; without sudo, or when sudo
# refuses, it says what to do and stops before apt-get. Each set holds the smaller ones, and
# the package set holds the Build-Depends of debian/control.
# Usage: check_setup.sh <source dir>
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$1
setup=$source_dir/scripts/setup.sh

bin=$scratch/bin
mkdir -p "$bin"
for tool in bash env grep cat sed; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
stub() { printf '#!%s\n%s\n' "$(command -v bash)" "$2" >"$bin/$1" && chmod +x "$bin/$1"; }
stub dpkg-query 'exit 1'
stub apt-get 'echo "apt-get $* DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-unset}" >>"$LOG"'
stub id 'case $1 in -u) echo "$UID_OF_USER" ;; -un) echo player ;; esac'
# sudo that lets the user in, as sudo does, with an environment of its own.
allowing_sudo='echo "sudo $*" >>"$LOG"; [ "$1" = -v ] && exit 0; exec env -i PATH="$PATH" LOG="$LOG" "$@"'

# run <purpose> <uid> : setup.sh with the stand-ins; its status, output and calls are in $scratch.
run() {
  : >"$scratch/calls"
  env -i PATH="$bin" LOG="$scratch/calls" UID_OF_USER="$2" DEBIAN_FRONTEND=readline \
    bash "$setup" "$1" >"$scratch/out" 2>&1
  status=$?
}
installed() { sed -n 's/^apt-get -o DPkg::Lock::Timeout=[0-9]* -o Acquire::Retries=[0-9]* install -y -qq --no-install-recommends \(.*\) DEBIAN_FRONTEND=.*/\1/p' "$scratch/calls" | tr ' ' '\n' | sort; }

# As root, each set.
for purpose in play package test; do
  run "$purpose" 0
  [ "$status" -eq 0 ] || fail "setup.sh $purpose as root ended with status $status: $(cat "$scratch/out")"
  installed >"$scratch/$purpose"
  [ -s "$scratch/$purpose" ] || fail "setup.sh $purpose as root installed nothing: $(cat "$scratch/calls")"
  grep -q '^apt-get -o DPkg::Lock::Timeout=[1-9][0-9]* .*update' "$scratch/calls" ||
    fail "setup.sh $purpose did not update apt's lists first, waiting for dpkg's lock: $(cat "$scratch/calls")"
  grep '^apt-get' "$scratch/calls" | grep -qv 'DEBIAN_FRONTEND=noninteractive$' &&
    fail "setup.sh $purpose ran apt-get without the noninteractive frontend: $(cat "$scratch/calls")"
done
for pair in play:package package:test; do
  while read -r p; do fail "${pair#*:} lacks $p, which ${pair%:*} installs"; done < <(comm -23 "$scratch/${pair%:*}" "$scratch/${pair#*:}")
done
# debian/control's Build-Depends, without versions, architectures and profiles; debhelper-compat
# is debhelper's.
sed -n '/^Build-Depends:/,/^[A-Z]/p' "$source_dir/debian/control" | sed '$d' | sed 's/^Build-Depends://' |
  tr ',' '\n' | sed 's/[(<[].*//; s/:any//; s/ //g; s/^debhelper-compat$/debhelper/' | grep . | sort -u >"$scratch/build_depends"
[ -s "$scratch/build_depends" ] || fail "found no Build-Depends in debian/control"
while read -r p; do fail "setup.sh package does not install $p, a Build-Depends of debian/control"; done < <(comm -23 "$scratch/build_depends" "$scratch/package")
[ "$(wc -l <"$scratch/play")" -le 14 ] || fail "setup.sh play installs $(wc -l <"$scratch/play") packages, more than building and running need"

# As a user with sudo: through sudo, with the frontend named in the command.
stub sudo "$allowing_sudo"
run play 1000
[ "$status" -eq 0 ] || fail "setup.sh play through sudo ended with status $status: $(cat "$scratch/out")"
grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get .* install' "$scratch/calls" ||
  fail "setup.sh did not pass the frontend through sudo: $(cat "$scratch/calls")"
grep '^apt-get' "$scratch/calls" | grep -qv 'DEBIAN_FRONTEND=noninteractive$' &&
  fail "apt-get through sudo ran without the noninteractive frontend: $(grep '^apt-get' "$scratch/calls")"

# As a user whom sudo refuses, and as one without sudo: a message, status 1, no apt-get.
stub sudo 'echo "sudo $*" >>"$LOG"; echo "player is not in the sudoers file." >&2; exit 1'
run play 1000
[ "$status" -eq 1 ] || fail "setup.sh ended with status $status when sudo refused"
grep -q 'sudo did not let player install' "$scratch/out" || fail "setup.sh did not say that sudo refused: $(cat "$scratch/out")"
grep -q '^apt-get' "$scratch/calls" && fail "setup.sh ran apt-get although sudo refused"
rm "$bin/sudo"
run play 1000
[ "$status" -eq 1 ] || fail "setup.sh ended with status $status without sudo"
grep -q 'sudo is not' "$scratch/out" && grep -q 'run this script as' "$scratch/out" ||
  fail "setup.sh did not say what to do without sudo: $(cat "$scratch/out")"
grep -q '^apt-get' "$scratch/calls" && fail "setup.sh ran apt-get without root or sudo"

# Nothing missing: nothing run.
stub dpkg-query 'echo "install ok installed"'
run test 1000
[ "$status" -eq 0 ] && [ ! -s "$scratch/calls" ] || fail "with nothing missing setup.sh ran: $(cat "$scratch/calls")"

finish
