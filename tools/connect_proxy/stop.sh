#!/usr/bin/env bash
# Stops the proxy started by start.sh for this state folder.
# usage: stop.sh <state folder>
set -euo pipefail
state=$1/proxy.json
[ -f "$state" ] || exit 0
pid=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pid"])' "$state")
kill "$pid" 2>/dev/null || true
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
rm -f "$state"
