#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with a GNOME Keyring of its own, unlocked, under a temporary HOME:
# the real Secret Service, without touching the user's keyring.
#   with_keyring.sh <command> [arguments...]
# The keyring needs a non-empty password: with an empty one the daemon tries to prompt, and fails.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <command> [arguments...]" >&2; exit 2; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"

env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u DBUS_SESSION_BUS_ADDRESS -u GNOME_KEYRING_CONTROL \
    HOME="$home" XDG_RUNTIME_DIR="$home/runtime" \
    dbus-run-session -- bash -c '
        eval "$(printf "pw" | gnome-keyring-daemon --unlock --components=secrets)"
        export QUILLBIRD_PRIVATE_KEYRING=1
        "$@"
    ' with_keyring "$@"
