#!/usr/bin/env bash
# Runs a command under a virtual X server of its own. The server picks a free display itself
# (-displayfd) and reports it only once it accepts connections, so the command never starts
# before the server is up and concurrent runs never race for a display number.
set -euo pipefail
screen=${XVFB_SCREEN:-2560x1600x24}
ready=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$ready" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$ready"' EXIT
for _ in $(seq 300); do
  [ -s "$ready" ] && break
  kill -0 "$server" 2>/dev/null || { echo "with-xvfb: the X server did not start" >&2; exit 1; }
  sleep 0.1
done
display=$(tr -d '[:space:]' <"$ready")
[ -n "$display" ] || { echo "with-xvfb: the X server did not report a display within 30 s" >&2; exit 1; }
status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
