# Sourced by the bench scripts: sets `bin` to splat-bench in BUILD_DIR (default build-bench),
# building a Release tree there first when it is missing.
build=${BUILD_DIR:-build-bench}
bin=$build/bin/splat-bench
if [ ! -x "$bin" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target splat-bench >/dev/null
fi
