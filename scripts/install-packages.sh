#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Idempotent and quick when
# everything is already present, so every make target can call it first.
set -euo pipefail

packages=(
  cmake make ninja-build python3 openssl zip unzip p7zip-full curl dpkg-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev libstb-dev googletest
  wine wine64 xvfb xauth x11-utils fonts-wqy-microhei imagemagick xdotool librsvg2-bin optipng
  autoconf automake libtool pkg-config iproute2 util-linux nginx-light osslsigncode
)
# The download benchmark's segmented-download peer.
packages+=(aria2)

# The shipped program is 32-bit: Wine needs its 32-bit loader (wine32, from the i386 architecture)
# to run it and the i686 test programs.
foreign_packages=(wine32:i386)

missing=()
for p in "${packages[@]}" "${foreign_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "install-packages: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Adding an architecture is idempotent; the package lists must be read again after it.
dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
