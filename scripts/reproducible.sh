#!/usr/bin/env bash
# Builds the shipped program twice, each time from a copy of these sources in a fresh folder of its
# own (the two differ in name and depth) with a build folder of its own, and compares the results
# byte for byte: whatever depends on where or when a build ran shows as a difference. Prints both
# SHA-256 sums; fails when they differ, keeping both builds for a look with cmp and objdump.
# The copies hold the files git tracks or would track, as they are in the working tree. The
# dependency cache (scripts/build-deps.sh) is shared; its libraries hold no build folder either.
# The programs are compared unsigned: a signature (scripts/sign-release.sh) is made anew at every
# signing, and `osslsigncode remove-signature` takes it off a release again for this comparison.
# usage: reproducible.sh [<work folder, empty or missing>]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d "${TMPDIR:-/tmp}/tovik-reproducible.XXXXXX")}
mkdir -p "$work"
work=$(cd "$work" && pwd)
jobs=${JOBS:-$(nproc)}

copy_sources() { # target folder
  mkdir -p "$1"
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
      tar --null -T - -cf -) | tar -C "$1" -xf -
  else
    tar -C "$root" --exclude=./build --exclude=./out -cf - . | tar -C "$1" -xf -
  fi
}

build_one() { # sources build
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$1/cmake/toolchain-i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release >"$2.configure.log" 2>&1 ||
    { cat "$2.configure.log" >&2; return 1; }
  cmake --build "$2" -j "$jobs" --target TovikSetup >"$2.build.log" 2>&1 || { tail -n 40 "$2.build.log" >&2; return 1; }
}

first="$work/one"
second="$work/second-build/of/tovik-setup"
for place in "$first" "$second"; do
  [ -e "$place" ] && { echo "reproducible: $place already exists; give an empty work folder" >&2; exit 1; }
done
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  changed=$(git -C "$root" status --porcelain --untracked-files=normal | wc -l)
  echo "reproducible: sources of $(git -C "$root" rev-parse --short HEAD)$([ "$changed" -gt 0 ] && echo ", with $changed changed or new files of the working tree")"
fi
for place in "$first" "$second"; do
  copy_sources "$place/src"
  echo "reproducible: building in $place"
  build_one "$place/src" "$place/build"
done

a="$first/build/bin/TovikSetup.exe"
b="$second/build/bin/TovikSetup.exe"
sum_a=$(sha256sum "$a" | cut -d' ' -f1)
sum_b=$(sha256sum "$b" | cut -d' ' -f1)
echo "reproducible: $sum_a  $a ($(stat -c %s "$a") bytes)"
echo "reproducible: $sum_b  $b ($(stat -c %s "$b") bytes)"
if [ "$sum_a" != "$sum_b" ]; then
  echo "reproducible: the two builds differ in $(cmp -l "$a" "$b" | wc -l) bytes, the first at offsets:" >&2
  cmp -l "$a" "$b" | head -n 10 >&2 || true
  echo "reproducible: both builds are kept in $work" >&2
  exit 1
fi
echo "reproducible: the same bytes from both builds"
rm -rf "$first" "$work/second-build"
rmdir "$work" 2>/dev/null || true
