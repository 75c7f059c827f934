#!/usr/bin/env bash
# Both of the README's commands, exactly as written, on a clean clone in
# root's home folder inside a minimal Debian that has only the compiler,
# CMake, make, Python 3 and git: what a new user's machine has. The second
# command installs its test packages itself through apt inside the root. A
# missing build, test or run dependency fails here even when the CI machine
# itself has it from earlier runs.
#
# The root is made once by debootstrap and kept outside the repository
# (FRESH_ROOT_CACHE); each run enters it through a throw-away overlay, so the
# cache never changes after it is made. Downloaded packages are kept beside
# it, so a later run fetches only what changed.
set -euo pipefail
export PATH=$PATH:/usr/sbin:/sbin  # debootstrap, chroot
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${FRESH_ROOT_CACHE:-/var/cache/benthic-flux-ci/bookworm-minbase}
archives=$cache.apt-archives

unmount_below() {  # unmount_below DIR: what a stopped debootstrap left mounted in DIR
  local m
  findmnt -rn -o TARGET | awk -v d="$1/" 'index($0, d) == 1' | sort -r | while read -r m; do
    umount -l "$m" || true
  done
}

# A root is taken only once its stamp exists: a run stopped half-way through
# debootstrap leaves no stamp, and the next run starts that root again.
make_root() {
  mkdir -p "$(dirname "$cache")"
  exec 9>"$cache.lock"
  flock 9
  if [[ -e $cache.ready && -d $cache ]]; then
    exec 9>&-
    return
  fi
  unmount_below "$cache.partial"
  unmount_below "$cache"
  rm -rf --one-file-system "$cache" "$cache.partial" "$cache.ready"
  echo "making the minimal Debian root in $cache (once)"
  local started=$SECONDS
  if ! debootstrap --variant=minbase --include=g++,cmake,make,python3,git bookworm \
         "$cache.partial" >"$cache.log" 2>&1; then
    tail -n 20 "$cache.log" >&2
    echo "debootstrap failed; log in $cache.log" >&2
    exit 1
  fi
  mv "$cache.partial" "$cache"
  touch "$cache.ready"
  echo "root made in $((SECONDS - started)) s"
  exec 9>&-
}

scratch=
root=
mounts=()
inside=  # the process group of the command run inside the root

end_inside_root() {  # ends every process whose root is the fresh root: all were started here
  local link pid
  [[ -n $root ]] || return 0
  for link in /proc/[0-9]*/root; do
    pid=${link#/proc/}
    pid=${pid%/root}
    [[ $(readlink "$link" 2>/dev/null) == "$root" ]] && kill -KILL "$pid" 2>/dev/null || true
  done
}

cleanup() {
  local i
  # Nothing may still run inside when its mounts go.
  if [[ -n $inside ]]; then
    kill -TERM -- "-$inside" 2>/dev/null || true
    wait "$inside" 2>/dev/null || true
  fi
  end_inside_root
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
  done
  mounts=()
  [[ -n $scratch ]] && rm -rf --one-file-system "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mount_at() {  # mount_at TARGET MOUNT-ARGS...: mounts and remembers it for the clean-up
  local target=$1
  shift
  mount "$@" "$target"
  mounts+=("$target")
}

make_root
scratch=$(mktemp -d /tmp/fresh-machine.XXXXXX)
root=$scratch/root
mkdir -p "$root" "$scratch/rw"
mount_at "$scratch/rw" -t tmpfs tmpfs
mkdir -p "$scratch/rw/upper" "$scratch/rw/work"
if ! mount_at "$root" -t overlay overlay \
       -o "lowerdir=$cache,upperdir=$scratch/rw/upper,workdir=$scratch/rw/work" 2>/dev/null; then
  echo "overlay mount refused here: using a throw-away copy of the root"
  cp -a "$cache/." "$root/"
fi
mount_at "$root/proc" -t proc proc
# A bind of /dev leaves out its submounts: the browser's shared memory gets a
# fresh /dev/shm, or it would land in the host's /dev beneath its own. (The
# tests need neither /sys nor /dev/pts.)
mount_at "$root/dev" --bind /dev
mount_at "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev tmpfs
mkdir -p "$archives/partial"
mount_at "$root/var/cache/apt/archives" --bind "$archives"

# apt inside the root: the host's name servers, the root's own sources, and
# no service started by a package's install (Debian's rule for a chroot).
cp -L --remove-destination /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
if ! grep -Eqs '^(deb |Types:)' "$root/etc/apt/sources.list" "$root/etc/apt/sources.list.d/"*; then
  echo "the root has no apt sources" >&2
  exit 1
fi

# A clean clone of the commit under test, as a new user would have it.
git -c advice.detachedHead=false clone --quiet "$repo" "$root/root/benthic_flux"
git -C "$root/root/benthic_flux" checkout --quiet --detach "$(git -C "$repo" rev-parse HEAD)"
# The acceptance cases sit beside the checkout, read-only, as on CI's machine.
if [[ -d $repo/../shared ]]; then
  mkdir "$root/root/shared"
  cp -a "$repo/../shared/." "$root/root/shared/"
  chmod -R a-w "$root/root/shared"
fi

# run_inside COMMAND: COMMAND in the clone, in a clean environment. In its
# own process group, waited for with `wait`, so that a signal to this script
# is handled at once and the clean-up can end the whole group.
run_inside() {
  local status=0
  setsid chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd /root/benthic_flux && $1" </dev/null &
  inside=$!
  wait "$inside" || status=$?
  inside=
  # What the command left running must not outlive it.
  end_inside_root
  return "$status"
}

mapfile -t commands < <(head -n 2 "$repo/README.md")
for i in 0 1; do
  nth=$([[ $i == 0 ]] && echo first || echo second)
  echo "in a fresh Debian root: ${commands[i]}"
  started=$SECONDS
  status=0
  run_inside "${commands[i]}" || status=$?
  if ((status != 0)); then
    echo "README's $nth command failed on a fresh machine (status $status)" >&2
    exit "$status"
  fi
  echo "README's $nth command passed on a fresh machine in $((SECONDS - started)) s"
done
