#!/usr/bin/env bash
# Brings a Debian machine to a working i386 build: compilers, i386 libraries, qemu-user, googletest.
# Idempotent: when everything is installed it only checks and returns.
set -euo pipefail

packages=(
  build-essential g++-multilib cmake make pkg-config
  qemu-user googletest
  zlib1g-dev:i386 libminizip-dev:i386
  libxml2-dev:i386
  libboost-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
