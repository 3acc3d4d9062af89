#!/usr/bin/env bash
# Builds the reader fuzzers with clang into build-fuzz and runs each for a bounded time
# (FUZZ_SECONDS, default 55: five formats stay under five minutes) from the committed seeds. A finding fails the run and leaves its
# input under build-fuzz/findings/; it then belongs in the seeds and in a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-55}
cxx=${FUZZ_CXX:-clang++-14}
cmake -S fuzz -B "$build_dir" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

mkdir -p "$build_dir/findings"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for format in graphml gexf gml json csv; do
  # New inputs go to a scratch corpus; the committed seeds are only read.
  corpus="$build_dir/corpus-$format"
  mkdir -p "$corpus"
  echo "fuzz: $format for ${seconds}s"
  if ! "$build_dir/fuzz_$format" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build_dir/findings/$format-" "$corpus" "fuzz/corpus/$format" \
      >"$build_dir/fuzz-$format.log" 2>&1; then
    echo "fuzz: $format found a problem:" >&2
    tail -n 60 "$build_dir/fuzz-$format.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build_dir/fuzz-$format.log" | sed "s/^/fuzz: $format /"
  fi
done
exit "$status"
