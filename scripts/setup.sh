#!/usr/bin/env bash
# Installs every Debian package Pendra needs to build, test and run (core, desktop, CI).
set -euo pipefail
packages=(
  cmake ninja-build pkg-config g++ git
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpat1-dev libplist-dev libre2-dev rapidjson-dev libglib2.0-dev
  libsqlite3-dev libgtk-4-dev libwebkitgtk-6.0-dev libsdl2-dev libnotify-dev
  shared-mime-info xvfb xauth dbus dbus-x11 xdotool openbox python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js runs the tests of the script side; any recent version will do.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
