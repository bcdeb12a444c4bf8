#!/usr/bin/env bash
# Installs every Debian package Pendra needs to build, test and run (core, desktop, CI).
set -euo pipefail
packages=(
  cmake ninja-build pkg-config g++ git
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpat1-dev libplist-dev libre2-dev libsimdjson-dev libglib2.0-dev
  libsqlite3-dev libgtk-4-dev libwebkitgtk-6.0-dev libsdl2-dev libnotify-dev
  # The desktop tests serve pages from a libsoup server of their own.
  libsoup-3.0-dev
  # Notification sounds through the sound theme; dunst is the notification server the tests
  # show notifications on.
  libcanberra-dev sound-theme-freedesktop dunst
  shared-mime-info xvfb xauth dbus dbus-x11 xdotool openbox python3
  # Fuzzing and the clang build: libFuzzer with clang's sanitizer runtime.
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
  # Media in the web view: GStreamer plug-ins for the formats games use (mp3, aac/mp4,
  # ogg/vorbis, opus, webm) and a sound server so audio sinks exist under Xvfb.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-pulseaudio pulseaudio
  # gst-launch-1.0 makes the media the end-to-end checks play.
  gstreamer1.0-tools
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
