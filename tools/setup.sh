#!/usr/bin/env bash
# Brings a Debian machine to a working i386 build: compilers, i386 libraries, qemu-user, googletest.
# Idempotent: when everything is installed it only checks and returns.
set -euo pipefail

packages=(
  build-essential g++-multilib cmake make pkg-config
  qemu-user googletest
  zlib1g-dev:i386 libminizip-dev:i386
  libxml2-dev:i386
  libjpeg62-turbo-dev:i386 libpixman-1-dev:i386 libjpeg-turbo-progs imagemagick
  libboost-dev
  libmpg123-dev:i386 lame twolame
  libsdl2-dev:i386 libvorbis-dev:i386
  lua5.4:i386 luajit:i386
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, for the tests that numbers do not depend on LC_NUMERIC.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "setup: de_DE.UTF-8 locale not generated" >&2
fi
