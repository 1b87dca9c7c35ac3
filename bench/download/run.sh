#!/usr/bin/env bash
# DownloadFile of a 256 MB file over loopback HTTPS against native `curl -o` of the same URL in the
# same run, the median of five runs each, and the install's package download (DownloadPackage, its
# digest checked) of the same file. The file is served by Debian's nginx with TLS (certificate from
# the stand-in's test CA), which is not the bottleneck for either peer at these speeds.
# Then the lossy line (below), and a line that caps each connection at 4 MB/s (nginx's limit_rate):
# 64 MB by the package download against `curl -o` over one connection and aria2c over four.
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
    location /capped/ { limit_rate 4m; }
  }
}
CONF
mkdir -p "$work/nginx/tmp"
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
relay_pid=""
# The ended processes' exit status is theirs, not the benchmark's: under set -e it must not end the trap.
trap 'kill $nginx_pid $relay_pid 2>/dev/null; wait $nginx_pid $relay_pid 2>/dev/null || true
      rm -rf "$work/ours.bin" "$work/curl.bin" "$work/lossy" "$work/capped"' EXIT
url=https://127.0.0.1:$port/big.bin
for _ in $(seq 50); do curl -s -o /dev/null --cacert "$work/certs/ca.pem" "https://127.0.0.1:$port/" && break; sleep 0.1; done
winpath() { echo "Z:${1//\//\\}"; }

big_md5=$(md5sum "$big" | cut -d' ' -f1)
curl_times=(); ours_times=(); package_times=(); growth=0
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
  rm -rf "$work/package"; mkdir -p "$work/package"
  line=$(timeout 300 wine "$build/bin/bench_download.exe" "$url" "$(winpath "$work/package/big.bin")" "$(winpath "$work/certs/ca.der")" "$big_md5" | tr -d '\r') || true
  echo "$line" | grep -q 'ok=1' || { echo "bench download: our package download failed: $line" >&2; exit 1; }
  package_times+=("$(echo "$line" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')")
done
cmp -s "$big" "$work/ours.bin" || { echo "bench download: our copy differs from the source" >&2; exit 1; }
cmp -s "$big" "$work/package/big.bin" || { echo "bench download: our package copy differs from the source" >&2; exit 1; }
rm -rf "$work/package"
python3 - "$arch" "$growth" "${ours_times[*]}" "${curl_times[*]}" "${package_times[*]}" <<'PY'
import statistics, sys
arch, growth = sys.argv[1], float(sys.argv[2])
ours = statistics.median(float(x) for x in sys.argv[3].split())
curl = statistics.median(float(x) for x in sys.argv[4].split())
package = statistics.median(float(x) for x in sys.argv[5].split())
print("BENCH download arch=%s ratio=%.3f ours_s=%.3f curl_s=%.3f mb_s=%.1f package_s=%.3f package_mb_s=%.1f rss_growth_mb=%.1f runs=%d"
      " (peer: curl -o, nginx on loopback; package: the install's download, digest checked)"
      % (arch, ours / curl, ours, curl, 256 / ours, package, 256 / package, growth, len(sys.argv[3].split())))
PY

# The same server behind a relay that cuts every connection after 8 MB: 64 MB in eight pieces, ours
# (the install's package download) against curl resuming with a 1 s wait per cut, as our first wait.
lossy=$work/www/lossy.bin
[ "$(stat -c %s "$lossy" 2>/dev/null || echo 0)" = 67108864 ] || head -c 67108864 "$big" > "$lossy"
lossy_md5=$(md5sum "$lossy" | cut -d' ' -f1)
mkdir -p "$work/lossy"
rm -f "$work/lossy/port"
python3 "$TOVIK_SOURCE_DIR/bench/download/cutting_relay.py" "$work/lossy/port" "$port" 8388608 "$work/lossy/served" &
relay_pid=$!
for _ in $(seq 50); do [ -s "$work/lossy/port" ] && break; sleep 0.1; done
lossy_url=https://127.0.0.1:$(cat "$work/lossy/port")/lossy.bin
served() { python3 -c "import sys; print(sum(int(l) for l in open(sys.argv[1]) if l.strip()))" "$work/lossy/served"; }
: > "$work/lossy/served"
rm -f "$work/lossy/curl.bin"
start=$(date +%s.%N)
# curl's own --retry goes back to the offset of its first request on every retry (this curl throws
# away what a cut transfer brought), so the resuming peer is curl -C - started again after 1 s, as
# `--retry 20 --retry-delay 1` would.
for _ in $(seq 21); do
  curl -sS --fail -C - --cacert "$work/certs/ca.pem" -o "$work/lossy/curl.bin" "$lossy_url" 2>> "$work/lossy/curl.err" && break
  sleep 1
done
end=$(date +%s.%N)
curl_lossy=$(python3 -c "print($end - $start)")
cmp -s "$lossy" "$work/lossy/curl.bin" || { echo "bench download: curl's lossy copy differs ($(stat -c %s "$work/lossy/curl.bin" 2>/dev/null) bytes):" >&2; tail -3 "$work/lossy/curl.err" >&2; }
: > "$work/lossy/served"
rm -rf "$work/lossy/cache"; mkdir -p "$work/lossy/cache"
line=$(timeout 600 wine "$build/bin/bench_download.exe" "$lossy_url" "$(winpath "$work/lossy/cache/lossy.bin")" "$(winpath "$work/certs/ca.der")" "$lossy_md5" | tr -d '\r') || true
ours_lossy=$(echo "$line" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
[ -n "$ours_lossy" ] && echo "$line" | grep -q 'ok=1' || { echo "bench download: our lossy download failed: $line" >&2; exit 1; }
cmp -s "$lossy" "$work/lossy/cache/lossy.bin" || { echo "bench download: our lossy copy differs" >&2; exit 1; }
python3 - "$ours_lossy" "$curl_lossy" "$(served)" 67108864 <<'PY'
import sys
ours, peer, served, size = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
print("BENCH download_lossy ratio=%.3f ms=%d served_ratio=%.3f peer_ms=%d (peer: curl -C - again after 1 s per cut, at most 21 times; cut every 8 MB)"
      % (ours / peer, ours * 1000, served / size, peer * 1000))
PY

# A line that caps each connection at 4 MB/s (nginx's limit_rate, as many CDNs and networks do): 64 MB
# by the install's package download against curl over one connection and aria2c over four, the
# median of three runs each.
mkdir -p "$work/www/capped" "$work/capped"
capped=$work/www/capped/capped.bin
[ "$(stat -c %s "$capped" 2>/dev/null || echo 0)" = 67108864 ] || cp "$lossy" "$capped"
capped_url=https://127.0.0.1:$port/capped/capped.bin
timed() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); python3 -c "print($end - $start)"; }
curl_capped=(); aria_capped=(); ours_capped=()
for _ in 1 2 3; do
  rm -f "$work/capped/curl.bin" "$work/capped/aria.bin"
  curl_capped+=("$(timed curl -s --fail --cacert "$work/certs/ca.pem" -o "$work/capped/curl.bin" "$capped_url")")
  cmp -s "$capped" "$work/capped/curl.bin" || { echo "bench download: curl's capped copy differs" >&2; exit 1; }
  aria_capped+=("$(timed aria2c -x4 -s4 -k1M -q --ca-certificate="$work/certs/ca.pem" --file-allocation=none \
                   --allow-overwrite=true --auto-file-renaming=false -d "$work/capped" -o aria.bin "$capped_url")")
  cmp -s "$capped" "$work/capped/aria.bin" || { echo "bench download: aria2c's capped copy differs" >&2; exit 1; }
  rm -rf "$work/capped/cache"; mkdir -p "$work/capped/cache"
  # A failed run exits non-zero; its line and log say why, so the exit status must not end the script here.
  line=$(timeout 300 wine "$build/bin/bench_download.exe" "$capped_url" "$(winpath "$work/capped/cache/capped.bin")" \
           "$(winpath "$work/certs/ca.der")" "$lossy_md5" "$(winpath "$work/capped/download.log")" | tr -d '\r') || true
  echo "$line" | grep -q 'ok=1' || { echo "bench download: our capped download failed: $line" >&2; tail -20 "$work/capped/download.log" >&2; exit 1; }
  cmp -s "$capped" "$work/capped/cache/capped.bin" || { echo "bench download: our capped copy differs" >&2; exit 1; }
  ours_capped+=("$(echo "$line" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')")
done
python3 - "${ours_capped[*]}" "${aria_capped[*]}" "${curl_capped[*]}" <<'PY'
import statistics, sys
ours, aria, curl = (statistics.median(float(x) for x in arg.split()) for arg in sys.argv[1:4])
print("BENCH download_parallel ratio_aria2=%.3f speedup_curl=%.2f ours_s=%.3f aria2_s=%.3f curl_s=%.3f runs=3"
      " (peers: aria2c -x4 -s4 -k1M, curl -o; 64 MB, nginx limit_rate 4m per connection)" % (ours / aria, curl / ours, ours, aria, curl))
PY
