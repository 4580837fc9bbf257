#!/usr/bin/env bash
# Runs the unit and end-to-end tests again with their temporary directories
# (TMPDIR) on other file systems than the one the build lies on: tmpfs, and
# xfs and btrfs images where the kernel and their tools are here. They differ
# in what the module must not lean on: the order readdir gives, the grain of
# timestamps, how soon an inode number is given again. Each runs in a mount
# namespace of its own, so nothing stays mounted however the run ends; one
# that cannot be made is skipped with a message.
# Usage: tests/file_systems.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
# Short paths: some tests type their directory into a prompt of 60 characters.
work=$(mktemp -d /tmp/fhfs.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work" # some tests run a program as another user

can_mount() {
    [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null
}

# Mounts a file system of type $1 on $work/$1 in a namespace of its own and
# runs the tests there; the log in $work/$1.log.
run_on() {
    local fs=$1 mnt=$work/$1 setup
    mkdir -p "$mnt"
    if [ "$fs" = tmpfs ]; then
        setup="mount -t tmpfs -o size=2g tmpfs '$mnt'"
    else
        truncate -s 1g "$work/$fs.img" && "mkfs.$fs" -q "$work/$fs.img" >/dev/null 2>&1 ||
            { echo "skipped: mkfs.$fs could not make an image"; return 0; }
        setup="mount -o loop '$work/$fs.img' '$mnt'"
    fi
    unshare -m sh -c "$setup && chmod 1777 '$mnt' && TMPDIR='$mnt' '$build/bin/fh_tests' \
        " >"$work/$fs.log" 2>&1
}

if ! can_mount; then
    echo "file systems: skipped, mounting needs root and a mount namespace"
    exit 0
fi
systems=(tmpfs)
for fs in xfs btrfs; do
    if ! grep -qw "$fs" /proc/filesystems && ! modprobe -q "$fs" 2>/dev/null; then
        echo "file systems: $fs skipped, the kernel has no $fs"
    elif ! command -v "mkfs.$fs" >/dev/null; then
        echo "file systems: $fs skipped, mkfs.$fs is not installed"
    else
        systems+=("$fs")
    fi
done
declare -A runs
for fs in "${systems[@]}"; do
    run_on "$fs" &
    runs[$fs]=$!
done
failed=0
for fs in "${systems[@]}"; do
    if wait "${runs[$fs]}"; then
        echo "file systems: $fs passed ($(grep -o '[0-9]* tests from [0-9]* test suites ran' "$work/$fs.log"))"
    else
        echo "file systems: $fs FAILED"
        grep -E -A8 ': Failure$|^\[  FAILED' "$work/$fs.log"
        failed=1
        cp "$work/$fs.log" /tmp/keep_$fs.log
    fi
done
exit $failed
