#!/usr/bin/env bash
# The CPU engine's whole-frame targets at 1280x800, radius 5, sigma 3: the airline sample through
# `splat-view --bench` without a display (the viewer's look otherwise), the 100k and 1M "near"
# graphs through splat-bench's --cpu-threads (the engine drawn from scratch beside the GL frame,
# under one Xvfb), each at 2 threads and on every core, relief off and on (the 9x9 filter); then
# the end-to-end renders without a display (bench/run-render.sh's graphs: the airline sample, 1M
# edges as node table and edge list, and streamed). The rounds go over all cases in turn, so that
# a shared machine's changing load weighs on every case alike; each run's load average is logged,
# and the median of each figure printed with the range of the load.
#   bash bench/run-targets.sh [LOG]     (default log: a temporary file, named at the end)
# Environment: BUILD_DIR (default build-bench), REPEAT (default 3), FRAMES (frames of each
# measurement within a run, default 5), GRAPH_DIR (run-render.sh's graphs, default
# /tmp/splat-render-graphs).
set -euo pipefail
cd "$(dirname "$0")/.."
repeat=${REPEAT:-3}
frames=${FRAMES:-5}
dir=${GRAPH_DIR:-/tmp/splat-render-graphs}
log=${1:-$(mktemp /tmp/splat-targets.XXXXXX)}
all=$(nproc)

source bench/splat-bench-binary.sh
view=$build/bin/splat-view
[ -x "$view" ] || cmake --build "$build" -j"$(nproc)" --target splat-view >/dev/null
# The graphs of the end-to-end rows (written once, by run-render.sh's generator).
[ -s "$dir/segments-1000000.csv" ] || REPEAT=0 SETS=0 bash bench/run-render.sh "$view" "$view" 1000000 >/dev/null

look=(--size 1280x800 --set diffuseRadiusSP=5 --set edgesSplattingSigmaSP=3)
# label|kind|arguments; kind: view (splat-view --bench), bench (splat-bench), render (wall time)
cases=()
for relief in off on; do
  b=0
  [ $relief = on ] && b=1
  bump=off
  [ $relief = on ] && bump=9x9
  for t in 2 "$all"; do
    cases+=("airline relief=$relief threads=$t|view|--engine cpu --threads $t --bench $frames ${look[*]} --set bumpmapGB=$b")
  done
  for e in 100000 1000000; do
    cases+=("$e relief=$relief|bench|--edges $e --size 1280x800 --radius 5 --bump $bump --frames $frames --warmup 1 --cpu-threads 2,$all")
  done
done
cases+=("render airline|render|--render /tmp/splat-targets-airline.png --size 1280x800")
cases+=("render 1M graph|render|$dir/edges-1000000.csv --nodes $dir/nodes-1000000.csv --render /tmp/splat-targets-1m.png --size 1280x800")
cases+=("render 1M streamed|render|$dir/segments-1000000.csv --render /tmp/splat-targets-1ms.png --size 1280x800")

: >"$log"
for ((r = 1; r <= repeat; ++r)); do
  for c in "${cases[@]}"; do
    IFS='|' read -r label kind args <<<"$c"
    load=$(cut -d' ' -f1 /proc/loadavg)
    echo "== round $r, $label, load $load" >>"$log"
    case $kind in
    view)
      # shellcheck disable=SC2086
      ms=$(env -u DISPLAY "$view" $args 2>/dev/null | sed -n 's/^median frame time: \([0-9.]*\) ms/\1/p')
      echo "$label|frame_ms=$ms|load=$load" | tee -a "$log" ;;
    bench)
      # shellcheck disable=SC2086
      line=$(timeout 900 scripts/with-xvfb.sh "$bin" $args 2>&1 | grep '^SUMMARY_CPU' || true)
      echo "$label|$(echo "$line" | tr ' ' '\n' | grep -E "^cpu(2|$all)_ms=|^covered_pixels=" | tr '\n' '|')load=$load" |
        tee -a "$log" ;;
    render)
      start=$(date +%s.%N)
      # shellcheck disable=SC2086
      env -u DISPLAY "$view" $args >/dev/null 2>&1 || echo "$label: run failed" >>"$log"
      end=$(date +%s.%N)
      echo "$label|wall_s=$(echo "$end - $start" | bc)|load=$load" | tee -a "$log" ;;
    esac
  done
done

# Median of every figure per case, with the range of the load over its runs.
echo
awk -F'|' '
  /^==/ { next }
  {
    label = $1
    if (!(label in seen)) { seen[label] = 1; order[++m] = label }
    for (i = 2; i <= NF; ++i) {
      if ($i == "") continue
      split($i, kv, "=")
      if (kv[2] !~ /^[0-9.]+$/) continue
      k = label SUBSEP kv[1]
      if (!(k in n)) { keys[label] = keys[label] " " kv[1] }
      v[k, ++n[k]] = kv[2]
    }
  }
  function median(k,    c, a, b, t, s) {
    c = n[k]
    for (a = 1; a <= c; ++a) s[a] = v[k, a]
    for (a = 1; a <= c; ++a)
      for (b = a + 1; b <= c; ++b)
        if (s[b] + 0 < s[a] + 0) { t = s[a]; s[a] = s[b]; s[b] = t }
    return c % 2 ? s[(c + 1) / 2] : (s[c / 2] + s[c / 2 + 1]) / 2
  }
  END {
    for (j = 1; j <= m; ++j) {
      label = order[j]
      nk = split(keys[label], ks, " ")
      line = sprintf("%-28s", label)
      for (i = 1; i <= nk; ++i) {
        k = label SUBSEP ks[i]
        if (ks[i] == "load") {
          lo = hi = v[k, 1]
          for (a = 2; a <= n[k]; ++a) { if (v[k, a] + 0 < lo + 0) lo = v[k, a]; if (v[k, a] + 0 > hi + 0) hi = v[k, a] }
          line = line sprintf("  load %s-%s", lo, hi)
        } else {
          line = line sprintf("  %s %s", ks[i], median(k))
        }
      }
      print line " (" n[label SUBSEP "load"] " runs)"
    }
  }' "$log"
echo "log: $log"
