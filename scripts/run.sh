#!/usr/bin/env bash
# The main job: installs what is missing, builds, then shows the sample airline network's
# splatting in a window when a display is present, or renders it to out/airlines.png.
# Extra arguments go to splat-view (see splat-view --help).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target splat-view

viewer="$build_dir/bin/splat-view"
if [ -n "${DISPLAY:-}" ] && [ "${SPLAT_HEADLESS:-0}" != 1 ] && [ $# -eq 0 ]; then
  exec "$viewer"
fi

mkdir -p out
if [ $# -eq 0 ]; then
  set -- --render out/airlines.png --size 1280x800 --legend
fi
bash scripts/with-xvfb.sh "$viewer" "$@"
for arg in "$@"; do
  case "$arg" in *.png) [ -f "$arg" ] && echo "wrote $arg" ;; esac
done
