#!/usr/bin/env bash
# Installs what is missing, builds, and runs the poller on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DVELTRA_TESTS=OFF -DVELTRA_BENCH=OFF
cmake --build build-demo -j "$(nproc)" --target skerrow veltra_tools
sh examples/run.sh build-demo
