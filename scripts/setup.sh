#!/usr/bin/env bash
# Installs the Debian packages that one purpose needs:
#
#   setup.sh play      building and running the game (scripts/play.sh)
#   setup.sh package   building the Debian package with dpkg-buildpackage (the README's Install)
#   setup.sh test      all of that, and what the tests, the benchmarks and the checks of the
#                      package use (scripts/test.sh); the default
#
# Packages already present are left alone; apt-get runs only when something is missing, as
# root, or through sudo for anybody else.
set -euo pipefail

# What building and starting the game needs (dpkg-dev for the hardening flags).

play=(
  g++ cmake ninja-build pkgconf python3 dpkg-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libtomlplusplus-dev fonts-dejavu-core
)
# What dpkg-buildpackage needs besides: the tools, and the Build-Depends of debian/control that
# play has not got already (a test compares the two).
package=(
  "${play[@]}"
  build-essential debhelper
  libgtest-dev libgmock-dev
)
# What the tests, the benchmarks and the checks of the package need besides. weston brings
# libpipewire, which without the client configuration of pipewire-bin complains on standard
# error whenever SDL 3 looks for a PipeWire server (a desktop with libpipewire has that file).
test=(
  "${package[@]}"
  libbenchmark-dev
  xvfb xdotool x11-utils imagemagick openbox wmctrl
  weston libdecor-0-plugin-1-cairo pipewire-bin
  sox vorbis-tools pulseaudio pulseaudio-utils pipewire wireplumber dbus-daemon
  clang libclang-rt-dev valgrind git debootstrap
  desktop-file-utils man-db file lintian appstream libxml2-utils devscripts
)

purpose=${1:-test}
case $purpose in
  play) packages=("${play[@]}") ;;
  package) packages=("${package[@]}") ;;
  test) packages=("${test[@]}") ;;
  *)
    echo "usage: setup.sh [play|package|test]" >&2
    exit 2
    ;;
esac

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "setup.sh installs Debian's packages with apt-get; this system has no apt-get or dpkg." >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -gt 0 ] || exit 0

# The frontend is passed on in the command itself, since sudo clears the environment.
if [ "$(id -u)" -eq 0 ]; then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif ! command -v sudo >/dev/null; then
  cat >&2 <<EOF
setup.sh: ${#missing[@]} packages are missing, and installing them needs root, but sudo is not
installed. Either run this script as root, or have root install sudo and let you use it:
    apt-get install sudo && usermod -aG sudo $(id -un)    (then log out and in again)
The missing packages: ${missing[*]}
EOF
  exit 1
else
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
  echo "setup.sh: installing ${#missing[@]} packages with sudo: ${missing[*]}"
  # Asks for the password here, once, so that a refusal ends the script with a message.
  if ! sudo -v; then
    cat >&2 <<EOF
setup.sh: sudo did not let $(id -un) install the missing packages. Either run this script as
root, or have root let you use sudo:
    usermod -aG sudo $(id -un)    (then log out and in again)
The missing packages: ${missing[*]}
EOF
    exit 1
  fi
fi

# Another apt or an unattended upgrade may hold dpkg's lock: apt waits for it (up to a quarter
# of an hour) instead of stopping at once, and a download that breaks off is tried again.
apt=(apt-get -o DPkg::Lock::Timeout=900 -o Acquire::Retries=3)
echo "Installing: ${missing[*]}"
"${as_root[@]}" "${apt[@]}" update -qq
"${as_root[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
