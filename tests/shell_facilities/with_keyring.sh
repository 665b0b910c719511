#!/bin/sh
# Runs a command with a private session bus and an unlocked Secret Service
# whose keyring lives in a temporary home.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  printf "\n" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  export VELMORANT_KEYRING=1
  "$@"' sh "$@"
