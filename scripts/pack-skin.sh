#!/usr/bin/env bash
# Builds the skin archive: renders every SVG source to a PNG of the size the SVG declares, and again
# at 1.5 and 2 times that size ("x@1.5x.png", "x@2x.png": the window draws the smallest rendition at
# least as large as its display scale needs), compresses the PNGs losslessly, keeps markup and other
# files as they are, and packs the result into a traditional-encrypted ZIP.
# usage: pack-skin.sh <skin source folder> <output zip> <password>
set -euo pipefail
src=$(cd "$1" && pwd)
out=$2
password=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# The base size scaled by num/den, halves rounded up: the program scales lengths the same way.
scaled() { echo $(( ($1 * $2 * 2 + $3) / ($3 * 2) )); }
png_size() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$1"; }

render_renditions() {
  local svg=$1 base=$2 w h
  rsvg-convert -o "$base.png" "$svg"
  read -r w h < <(png_size "$base.png")
  rsvg-convert -w "$(scaled "$w" 3 2)" -h "$(scaled "$h" 3 2)" -o "$base@1.5x.png" "$svg"
  rsvg-convert -w "$(scaled "$w" 2 1)" -h "$(scaled "$h" 2 1)" -o "$base@2x.png" "$svg"
}

cd "$src"
while IFS= read -r -d '' f; do
  rel=${f#./}
  case "$rel" in icon/app.svg) continue ;; esac
  mkdir -p "$stage/$(dirname "$rel")"
  case "$rel" in
    *.svg) render_renditions "$rel" "$stage/${rel%.svg}" ;;
    *) cp "$rel" "$stage/$rel" ;;
  esac
done < <(find . -type f ! -name '*.md' -print0)

# Lossless: the decoded pixels stay exactly as rendered.
find "$stage" -name '*.png' -print0 | xargs -0 -r optipng -quiet -o2 -strip all

# Packed so that the same sources always give the same archive, and so the same program: items in name
# order, one time stamp, encryption headers derived from the content (tools/pack_zip.py).
rm -f "$out.tmp"
python3 "$(dirname "$0")/../tools/pack_zip.py" "$stage" "$out.tmp" "$password"
mv "$out.tmp" "$out"
