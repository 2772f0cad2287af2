#!/bin/sh
# Installs Wine with its 32-bit half, which runs the Windows builds in tests.
set -e
if command -v wine >/dev/null 2>&1 && dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  exit 0
fi
if [ "$(id -u)" != "0" ]; then
  echo "Wine is missing: sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install wine wine32:i386" >&2
  exit 1
fi
echo "Installing: wine wine32:i386"
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends wine wine32:i386 >/dev/null
