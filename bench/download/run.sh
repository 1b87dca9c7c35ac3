#!/usr/bin/env bash
# DownloadFile of a 256 MB file over loopback HTTPS against native `curl -o` of the same URL in the
# same run, the median of five runs each. The file is served by Debian's nginx with TLS (certificate
# from the stand-in's test CA), which is not the bottleneck for either peer at these speeds.
set -euo pipefail
build=$TOVIK_BUILD_DIR
arch=$(basename "$build")
work=$build/bench_download
runs=5
mkdir -p "$work/www" "$work/nginx"
big=$work/www/big.bin
[ "$(stat -c %s "$big" 2>/dev/null || echo 0)" = 268435456 ] || head -c 268435456 /dev/urandom > "$big"
bash "$TOVIK_SOURCE_DIR/tools/api_standin/make-certs.sh" "$work/certs"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
user_line=""
[ "$(id -u)" -ne 0 ] || user_line="user root;"
cat > "$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes 2;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $work/certs/server.pem;
    ssl_certificate_key $work/certs/server.key;
    root $work/www;
  }
}
CONF
mkdir -p "$work/nginx/tmp"
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
trap 'kill $nginx_pid 2>/dev/null; wait $nginx_pid 2>/dev/null; rm -f "$work/ours.bin" "$work/curl.bin"' EXIT
url=https://127.0.0.1:$port/big.bin
for _ in $(seq 50); do curl -s -o /dev/null --cacert "$work/certs/ca.pem" "https://127.0.0.1:$port/" && break; sleep 0.1; done
winpath() { echo "Z:${1//\//\\}"; }

curl_times=(); ours_times=(); growth=0
for _ in $(seq $runs); do
  start=$(date +%s.%N)
  curl -s --fail --cacert "$work/certs/ca.pem" -o "$work/curl.bin" "$url"
  end=$(date +%s.%N)
  curl_times+=("$(python3 -c "print($end - $start)")")
  line=$(timeout 300 wine "$build/bin/bench_download.exe" "$url" "$(winpath "$work/ours.bin")" "$(winpath "$work/certs/ca.der")" | tr -d '\r')
  seconds=$(echo "$line" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
  [ -n "$seconds" ] || { echo "bench download: our download failed: $line" >&2; exit 1; }
  g=$(echo "$line" | sed -n 's/.*rss_growth_mb=\([0-9.]*\).*/\1/p')
  ours_times+=("$seconds")
  growth=$(python3 -c "print(max($growth, ${g:-0}))")
done
cmp -s "$big" "$work/ours.bin" || { echo "bench download: our copy differs from the source" >&2; exit 1; }
python3 - "$arch" "$growth" "${ours_times[*]}" "${curl_times[*]}" <<'PY'
import statistics, sys
arch, growth = sys.argv[1], float(sys.argv[2])
ours = statistics.median(float(x) for x in sys.argv[3].split())
curl = statistics.median(float(x) for x in sys.argv[4].split())
print("BENCH download arch=%s ratio=%.3f ours_s=%.3f curl_s=%.3f rss_growth_mb=%.1f runs=%d (peer: curl -o, nginx on loopback)"
      % (arch, ours / curl, ours, curl, growth, len(sys.argv[3].split())))
PY
