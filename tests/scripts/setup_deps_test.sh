#!/usr/bin/env bash
# scripts/setup-deps run as a user who cannot install: it names the missing packages and the
# command that installs them as root, instead of stopping at a sudo that is not there. The
# package database, the user and sudo are stand-ins on a PATH of their own.
set -euo pipefail
script="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bin="$dir/bin"
mkdir -p "$bin"
for tool in grep dirname cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
# The packages named in MISSING are not installed; every other one is.
cat >"$bin/dpkg-query" <<'STUB'
#!/bin/bash
package="${*: -1}"
for p in $MISSING; do [ "$p" = "$package" ] && exit 1; done
echo "install ok installed"
STUB
cat >"$bin/id" <<'STUB'
#!/bin/bash
case "$1" in -u) echo 1000 ;; -un) echo tech ;; esac
STUB
cat >"$bin/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get $*" >>"$CALLS"
STUB
chmod +x "$bin"/dpkg-query "$bin"/id "$bin"/apt-get

# Runs setup-deps with the arguments; its status, standard output and error in files.
run() {
  local status=0
  env -i PATH="$bin" MISSING="$missing" CALLS="$dir/calls" "$BASH" "$script" "$@" \
    >"$dir/out" 2>"$dir/err" || status=$?
  echo "$status" >"$dir/status"
}
expect() {
  local status=$1 stream=$2 text=$3
  [ "$(cat "$dir/status")" = "$status" ] || fail "ended with $(cat "$dir/status"), not $status: $(cat "$dir/err")"
  grep -qF -- "$text" "$dir/$stream" || fail "no \"$text\" in: $(cat "$dir/$stream")"
}
root="$(cd "$(dirname "$script")" && pwd)/setup-deps"

# No sudo: the packages try needs are named, and the command that installs them.
missing="x11-utils imagemagick"
run --try
expect 1 err "setup-deps: the user tech has no sudo to install them with; these packages are missing: imagemagick x11-utils"
expect 1 err "setup-deps: install them as root with: $root --try"
[ ! -e "$dir/calls" ] || fail "apt-get ran: $(cat "$dir/calls")"

# Without --try those packages are not needed.
run
expect 0 out "setup-deps: all packages present"

# A sudo that fails says so, with the same advice.
cat >"$bin/sudo" <<'STUB'
#!/bin/bash
echo "sudo: a password is required" >&2
exit 1
STUB
chmod +x "$bin/sudo"
missing="cmake"
run
expect 1 err "setup-deps: sudo apt-get update failed; these packages are missing: cmake"
expect 1 err "setup-deps: install them as root with: $root"
echo "ok"
