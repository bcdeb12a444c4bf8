#!/usr/bin/env bash
# Installs what is needed, builds the shell and runs the example game in a window. Without a
# display it runs under Xvfb for a few seconds and writes a screenshot instead:
#   build/CometDodge.png
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target pendra

bundle=examples/CometDodge.app
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/app/pendra run "$bundle" "$@"
fi
shot="$PWD/build/CometDodge.png"
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  env GDK_BACKEND=x11 ./build/app/pendra run "$bundle" --data-dir "$PWD/build/run-data" \
  --exit-after 8 --screenshot "$shot" "$@"
echo "No display: ran under Xvfb; screenshot in $shot"
