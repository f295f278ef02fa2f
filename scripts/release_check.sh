#!/usr/bin/env bash
# Tries the README's commands on a fresh minimal system of one Debian release, as a new user
# would: a root made by debootstrap (--variant=minbase, with git, ca-certificates and sudo),
# into which the commits of this clone are cloned (what is committed, not the edits), and in it
#   1. scripts/test.sh, as root;
#   2. scripts/play.sh, as a user who may use sudo, on a private Xvfb inside the root; the
#      game's window is closed (WM_DELETE_WINDOW) once it has painted its first frame, and the
#      game must end with status 0 having printed nothing on standard error;
#   3. the README's Install section, as that user: scripts/setup.sh package,
#      dpkg-buildpackage -us -uc, sudo apt install ../kolvex_<version>_<arch>.deb.
# Each command's time and the test summaries are printed at the end; any failure makes the
# script end with a non-zero status (after the later steps have run all the same).
#
# The root is kept as a tarball in the cache folder and remade when it is missing or older than
# KOLVEX_ROOT_MAX_DAYS days (7 by default); downloaded packages are kept beside it, one folder
# per release, and lent to the root's apt. Packages come from the archive that the host's apt
# uses, and are installed by apt inside the root. The root is entered in a mount and process
# namespace of its own (unshare), so its mounts end with it; the root is deleted however the
# script ends.
#
# Usage: scripts/release_check.sh [-j <cpus>] <release>
#   release  bookworm or 12, trixie or 13, sid or unstable
#   cpus     how many processors the commands inside may see (nproc); all of them by default
# Needs root, debootstrap, unshare (util-linux) and git.
# Environment: KOLVEX_ROOT_CACHE  the cache folder (${XDG_CACHE_HOME:-$HOME/.cache}/kolvex)
#              KOLVEX_ROOT_KEEP=1 keep the root after the run, for a look
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
self=$(basename "$0")

die() { echo "$self: $*" >&2; exit 2; }
usage() { echo "usage: scripts/release_check.sh [-j <cpus>] bookworm|12|trixie|13|sid|unstable" >&2; exit 2; }

cpus=""
if [ "${1:-}" = -j ]; then
  cpus=${2:-}
  [[ $cpus =~ ^[1-9][0-9]*$ ]] || usage
  shift 2
fi
[ $# -eq 1 ] || usage
case $1 in
  bookworm | 12) codename=bookworm ;;
  trixie | 13) codename=trixie ;;
  sid | unstable) codename=sid ;;
  *) usage ;;
esac

[ "$(id -u)" -eq 0 ] || die "making and entering a root needs root"
for tool in debootstrap unshare chroot git tar findmnt; do
  command -v "$tool" >/dev/null || die "$tool is missing (apt-get install debootstrap util-linux git)"
done

commit=$(git -C "$repo" rev-parse HEAD)
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "$self: the clone has edits that are not committed; the root gets commit ${commit:0:12} without them"
fi

# The archive the host's apt reaches, as its apt is configured: the URI that serves the host's
# own release, and the one that serves its security updates.
host_codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
targets=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 'Created-By: Packages' 2>/dev/null | sort -u)
mirror=$(awk -v r="$host_codename" '$1 == r { print $2; exit }' <<<"$targets")
security=$(awk -v r="$host_codename-security" '$1 == r { print $2; exit }' <<<"$targets")
[ -n "$mirror" ] || die "found no Debian archive for $host_codename in the host's apt sources; run apt-get update first"

cache=${KOLVEX_ROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kolvex}
tarball=$cache/roots/$codename.tar.gz
archives=$cache/apt/$codename
mkdir -p "$cache/roots" "$archives/partial"

work=$(mktemp -d -t kolvex-release.XXXXXX)
root=$work/root
inner=""
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  # unshare ignores SIGTERM while it waits for its child; killed, it kills the namespace's
  # first process, and with it every process in the namespace.
  if [ -n "$inner" ] && kill -0 "$inner" 2>/dev/null; then
    kill -KILL "$inner" 2>/dev/null || true
    wait "$inner" 2>/dev/null || true
  fi
  # The root's mounts belong to the namespace that has ended; should one be seen here all
  # the same, nothing under the root is deleted.
  if findmnt -rn -o TARGET | grep -q "^$work/"; then
    echo "$self: mounts are left under $work; not deleting it" >&2
  elif [ "${KOLVEX_ROOT_KEEP:-}" = 1 ] && [ -d "$root" ]; then
    echo "$self: the root is kept in $root"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

stamp() { date -u '+%H:%M:%S'; }

# The root: from the tarball, or made anew (and the tarball with it).
mkdir "$root"
if [ -f "$tarball" ] && [ -z "$(find "$tarball" -mtime +"${KOLVEX_ROOT_MAX_DAYS:-7}")" ]; then
  echo "$(stamp) $self: the $codename root from $tarball"
  tar -xzf "$tarball" -C "$root"
else
  echo "$(stamp) $self: making a minimal $codename root with debootstrap from $mirror"
  start=$SECONDS
  if ! debootstrap --variant=minbase --include=git,ca-certificates,sudo "$codename" "$root" "$mirror" \
    >"$work/debootstrap.log" 2>&1; then
    tail -n 30 "$work/debootstrap.log" >&2
    [ -f "$root/debootstrap/debootstrap.log" ] && tail -n 30 "$root/debootstrap/debootstrap.log" >&2
    die "debootstrap of $codename failed"
  fi
  echo "$(stamp) $self: debootstrap took $((SECONDS - start)) s"
  tar -czf "$tarball.new" -C "$root" . && mv "$tarball.new" "$tarball"
fi

# apt inside uses the host's archive; unstable has no updates or security suites.
{
  echo "Types: deb"
  echo "URIs: $mirror"
  if [ "$codename" = sid ]; then echo "Suites: sid"; else echo "Suites: $codename $codename-updates"; fi
  echo "Components: main"
  echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
  if [ "$codename" != sid ] && [ -n "$security" ]; then
    echo
    echo "Types: deb"
    echo "URIs: $security"
    echo "Suites: $codename-security"
    echo "Components: main"
    echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
  fi
} >"$root/etc/apt/sources.list.d/debian.sources"
rm -f "$root/etc/apt/sources.list"
# Unstable's Release file as this archive serves it may be past its Valid-Until date.
if [ "$codename" = sid ]; then
  echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99kolvex-valid-until"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" >"$root/etc/hosts"

# The clone as a new user gets it, once for root and once for the user.
player=player
# (Not in the group sudo, whose rule asks for a password: sudo -v would ask for it.)
chroot "$root" useradd --create-home --shell /bin/bash "$player"
echo "$player ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$player"
chmod 440 "$root/etc/sudoers.d/$player"
root_home=$(awk -F: '$1 == "root" { print $6 }' "$root/etc/passwd")
for home in "$root_home" "/home/$player"; do
  git clone --quiet --no-hardlinks "$repo" "$root$home/kolvex"
  git -C "$root$home/kolvex" checkout --quiet --detach "$commit"
done
chroot "$root" chown -R "$player:$player" "/home/$player/kolvex"

mkdir -p "$root/kolvex-check"
cp "$repo/scripts/release_check/inside.sh" "$repo/scripts/release_check/play.sh" "$root/kolvex-check/"

affinity=()
if [ -n "$cpus" ]; then
  [ "$cpus" -le "$(nproc)" ] || cpus=$(nproc)
  affinity=(taskset -c "0-$((cpus - 1))")
fi

echo "$(stamp) $self: checking commit ${commit:0:12} on $codename, $(${affinity[@]+"${affinity[@]}"} nproc) processors"
# shellcheck disable=SC2016
unshare --mount --pid --fork --kill-child --propagation private bash -c '
  set -e
  root=$1 archives=$2
  shift 2
  # The root a mount of its own, as on a real system: a test that makes its root mount
  # private (to make mounts of its own) needs "/" to be a mount point.
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount --bind "$archives" "$root/var/cache/apt/archives"
  exec "$@"
' mount-root "$root" "$archives" \
  ${affinity[@]+"${affinity[@]}"} chroot "$root" /usr/bin/env -i HOME="$root_home" TERM="${TERM:-dumb}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash /kolvex-check/inside.sh "$codename" "$player" &
inner=$!
set +e
wait "$inner"
status=$?
set -e
inner=""
exit "$status"
