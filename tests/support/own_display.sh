#!/usr/bin/env bash
# Runs a command on an X server of its own. Xvfb picks the display number itself (-displayfd) and
# takes it atomically, so suites that start side by side never race for one, as a number guessed
# from the lock files in /tmp would.
set -euo pipefail
folder="$(mktemp -d "${TMPDIR:-/tmp}/lq-display-XXXXXX")"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" 2>"$folder/Xvfb.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$folder"' EXIT
# Xvfb writes the number once it accepts clients.
for _ in $(seq 200); do
  if grep -q '[0-9]' "$folder/display"; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "Xvfb ended before it took a display: $(cat "$folder/Xvfb.log")" >&2
    exit 1
  fi
  sleep 0.05
done
display="$(tr -dc '0-9' <"$folder/display")"
if [ -z "$display" ]; then
  echo "Xvfb gave no display in 10 s" >&2
  exit 1
fi
set +e
DISPLAY=":$display" "$@"
status=$?
exit "$status"
