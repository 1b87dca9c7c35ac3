#!/usr/bin/env bash
# Starts the CONNECT proxy in the background and waits until it has written its port.
# usage: start.sh <state folder> [extra connect_proxy.py arguments...]
# The folder gets proxy.json (port, pid, record file), tunnels.txt (the record) and proxy.log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
shift
mkdir -p "$dir"
rm -f "$dir/proxy.json"
setsid python3 "$here/connect_proxy.py" --state "$dir/proxy.json" --record "$dir/tunnels.txt" "$@" \
  </dev/null >"$dir/proxy.log" 2>&1 &
for _ in $(seq 100); do
  [ -f "$dir/proxy.json" ] && exit 0
  sleep 0.1
done
echo "connect proxy did not start; see $dir/proxy.log" >&2
exit 1
