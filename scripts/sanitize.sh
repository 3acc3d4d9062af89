#!/usr/bin/env bash
# Builds everything with AddressSanitizer (LeakSanitizer included) and UndefinedBehaviorSanitizer
# into build-asan, then runs the whole test suite there under a virtual X server. Any sanitizer
# report makes the test that produced it fail. SANITIZE_JOBS (default: every core) bounds the
# build's and the tests' parallelism on a shared machine.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${ASAN_BUILD_DIR:-build-asan}
jobs=${SANITIZE_JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPLAT_SANITIZE=ON -DSPLAT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j"$jobs"

supp="$PWD/tests"
# halt_on_error: the first report ends the test, so none is lost among later output.
# verify_asan_link_order=0: the GL libraries below are preloaded ahead of the sanitizer runtime.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:halt_on_error=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1"

# The GL vendor library and driver are unloaded when the display closes, before the leak check
# at exit; preloaded, they stay mapped, so that their frames resolve and lsan.supp can name them.
# (The slow unwinder, which would see through the driver's frames, deadlocks in its JIT.)
multiarch=$(gcc -print-multiarch)
preload=""
for lib in "/usr/lib/$multiarch/dri/swrast_dri.so" "/usr/lib/$multiarch/libGLX_mesa.so.0"; do
  [ -e "$lib" ] && preload="$preload $lib"
done

bash scripts/with-xvfb.sh env LD_PRELOAD="${preload# }" \
  ctest --test-dir "$build_dir" --output-on-failure -j"$jobs" --timeout 900
