#!/usr/bin/env bash
# Installs the package that scripts/build_package.sh built with apt, as a player would, starts the
# installed game from a player's path, closes it, then purges the package and checks that
# nothing of it is left. This changes the machine, so it runs only as root and only when no kolvex
# package is installed already; it purges what it installed however it ends.
# Usage: check_apt_install.sh <package dir> <source dir> <version>
set -uo pipefail
here=$(dirname "$0")
source "$here/lib.sh"
out=$1
source_dir=$2
version=$3

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
if dpkg-query -W -f='${Status}' kolvex 2>/dev/null | grep -q ' installed$'; then
  skip "a kolvex package is installed on this machine already; leaving it alone"
fi
built_packages "$out" "$source_dir" "$version"
package=$out/a/kolvex_${version}_$(dpkg --print-architecture).deb
[ -f "$package" ] || { fail "no package at $package; scripts/build_package.sh makes it"; finish; }
# apt-get takes the argument for a file, not a package name, only when it is a path: an absolute one.
package=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")

export DEBIAN_FRONTEND=noninteractive
purge() { apt-get purge -y -q kolvex >"$scratch/purge.log" 2>&1; }
cleanups+=("dpkg-query -W kolvex >/dev/null 2>&1 && purge")

# Wherever the game was built its libraries are installed already, so apt has nothing to
# download; a library missing all the same would come from the machine's package sources.
if ! apt-get install -y -q "$package" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" >&2
  fail "apt-get install of the package failed"
  finish
fi
dpkg-query -W -f='${Status}' kolvex 2>/dev/null | grep -q 'install ok installed' || fail "dpkg does not count kolvex as installed"

installed=$(dpkg -L kolvex)
expected_files games | sed 's|^|/usr/|' | sort >"$scratch/expected"
for path in $installed; do [ -d "$path" ] || echo "$path"; done | sort >"$scratch/installed"
same_files "installed package" "$scratch/expected" "$scratch/installed"

copyright=/usr/share/doc/kolvex/copyright
for license in Expat bitstream-vera; do
  grep -qx "License: $license" "$copyright" || fail "the installed copyright file has no License: $license"
done

# Started by name, through the path, the way the menu entry's Exec line does it. The path is
# Debian's default for a user (ENV_PATH in /etc/login.defs, and /etc/profile), which has the
# games folders; root's own path, the one this test runs with, does not.
player_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
found=$(PATH=$player_path command -v kolvex)
[ "$found" = /usr/games/kolvex ] || fail "kolvex on a player's path is '$found', not /usr/games/kolvex"
PATH=$player_path:$PATH bash "$here/open_and_close.sh" kolvex ||
  fail "the installed game did not open and close cleanly"

if ! purge; then
  cat "$scratch/purge.log" >&2
  fail "apt-get purge kolvex failed"
fi
dpkg-query -W -f='${Status}' kolvex 2>/dev/null | grep -q ' installed$' && fail "dpkg still counts kolvex as installed"
for path in $installed; do
  # Shared folders such as /usr/share/icons stay for other packages; ours must go.
  case $path in
    /usr/share/doc/kolvex) [ -e "$path" ] && fail "left behind: $path" ;;
    *) [ -e "$path" ] && [ ! -d "$path" ] && fail "left behind: $path" ;;
  esac
done

finish
