#!/usr/bin/env bash
# Installs what is needed, builds the shell and runs its main job: a sample command batch
# through the bridge core on the simulated platform, printing the callback scripts it makes.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target pendra-batch
./build/app/pendra-batch "${@:-examples/batches/hello.json}"
