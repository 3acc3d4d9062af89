#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
jobs=$(nproc)
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$jobs"

# GL tests need a display: one virtual server for the whole run, big enough for every view.
bash scripts/with-xvfb.sh \
  ctest --test-dir "$build_dir" --output-on-failure -j"$jobs" --timeout 600

# The whole suite again, built with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
bash scripts/sanitize.sh

# Each graph reader under libFuzzer for about a minute (clang-14 and libclang-rt-14-dev).
bash fuzz/run.sh
