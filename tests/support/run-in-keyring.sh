#!/usr/bin/env bash
# Runs the given test program inside its own D-Bus session with an unlocked gnome-keyring-daemon,
# under a throw-away HOME and XDG folders, so the user's real keychain is never reached.
set -euo pipefail
program=${1:?test program}
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp"/home "$tmp"/runtime "$tmp"/data "$tmp"/config "$tmp"/cache
chmod 700 "$tmp/runtime"
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/runtime XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config \
       XDG_CACHE_HOME=$tmp/cache VL_KEYRING_SESSION=1
unset DBUS_SESSION_BUS_ADDRESS
# The keyring daemon leaves with the session bus when dbus-run-session ends. Not exec'd: the trap
# above must still run to remove the throw-away folders.
dbus-run-session -- bash -c '
  set -euo pipefail
  printf "throw-away" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  exec "$@"' keyring-session "$program" "$@"
