#!/bin/bash
# Runs a test executable on a loopback network of its own: in new user and network
# namespaces, where it may serve a privileged port (FTP's 21) as any user, and where no
# other run on the machine sees what it serves or takes its ports. Where the machine
# refuses a user namespace, root gets a network namespace alone; where it refuses both,
# the program runs on the machine's own loopback (ctest then keeps the tests that need
# port 21 apart), and a user that may not serve port 21 there sees those tests skip.
set -u
# The loopback of a new network namespace is down until it is brought up.
up='ip link set lo up && exec "$@"'
for namespaces in "--user --map-root-user --net" "--net"; do
    # shellcheck disable=SC2086 # the options are words
    if unshare $namespaces sh -c 'ip link set lo up' 2>/dev/null; then
        exec unshare $namespaces sh -c "$up" sh "$@"
    fi
done
echo "own-loopback: no network namespace here; the machine's loopback serves" >&2
exec "$@"
