#!/bin/sh
# Runs a test program as the first process of a PID namespace of its own,
# with its own /proc, where the system allows it (root, or user namespaces
# for the caller). Elsewhere it runs the program as it is: its tests that
# end processes by name then see that they are not alone and skip with the
# reason, and every other test runs.
if unshare --pid --fork --mount-proc --kill-child true >/dev/null 2>&1; then
  exec unshare --pid --fork --mount-proc --kill-child "$@"
fi
exec "$@"
