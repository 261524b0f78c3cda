#!/bin/bash
# Runs a program with parts of the file system made faulty. Started in a mount namespace
# of its own (unshare --mount; a user that is not root adds --user --map-root-user), so no
# mount of it outlives the program:
#   ro PATH           PATH (a folder or a file) read-only, even for root
#   rw PATH           PATH (in a folder made read-only before) writable again
#   full PATH BYTES   PATH (a folder or a file) on a file system of BYTES that holds what
#                     PATH held; what it holds when the program has ended goes back to PATH
# then "--", the program and its arguments. The program is killed when this script is.
# Ends with the program's exit code, or 125 when a fault could not be set up.
set -uo pipefail

kinds=()
paths=()
asides=()

fail() {
    echo "faulty-disk: $*" >&2
    exit 125
}

while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    case "$1" in
        ro)
            mount --bind "$2" "$2" && mount -o remount,bind,ro "$2" || fail "cannot make $2 read-only"
            shift 2
            ;;
        rw)
            mount --bind "$2" "$2" && mount -o remount,bind,rw "$2" || fail "cannot make $2 writable"
            shift 2
            ;;
        full)
            aside=$(mktemp -d) || fail "no folder for $2"
            if [ -d "$2" ]; then
                # The real folder stays reachable aside; the small one takes its place.
                mount --bind "$2" "$aside" &&
                    mount -t tmpfs -o "size=$3,mode=0755" faulty "$2" &&
                    cp -a "$aside/." "$2/" || fail "cannot fill $2 on a small file system"
            else
                mount -t tmpfs -o "size=$3,mode=0755" faulty "$aside" &&
                    cp -a "$2" "$aside/file" &&
                    mount --bind "$aside/file" "$2" || fail "cannot put $2 on a small file system"
            fi
            kinds+=(full)
            paths+=("$2")
            asides+=("$aside")
            shift 3
            ;;
        *)
            fail "unknown fault $1"
            ;;
    esac
done
[ $# -gt 1 ] || fail "no program"
shift

setpriv --pdeathsig KILL -- "$@"
code=$?

# What the small file systems hold goes back where it came from, the last one first.
for ((k = ${#kinds[@]} - 1; k >= 0; k--)); do
    path=${paths[k]}
    aside=${asides[k]}
    if [ -d "$path" ]; then
        find "$aside" -mindepth 1 -delete && cp -a "$path/." "$aside/" || code=125
        umount "$path" && umount "$aside" && rmdir "$aside"
    else
        umount "$path" && cp "$aside/file" "$path" || code=125
        umount "$aside" && rmdir "$aside"
    fi
done
exit $code
