#!/usr/bin/env bash
# Runs splat-bench's setting-change, drag and CPU-pipeline parts at 5k, 100k and 1M edges, with
# the rasteriser on every core (LP_NUM_THREADS unset) and on two (LP_NUM_THREADS=2), and prints
# the median of each figure over the runs. The rounds go over all cases in turn, so that a shared
# machine's changing load weighs on every case alike; each run's load average is logged.
#   bash bench/run-targets.sh [LOG]     (default log: a temporary file, named at the end)
# Environment: BUILD_DIR (default build-bench), REPEAT (default 3), ROUNDS (rounds of each part
# within a run, default 3), DRAG (seconds of each scripted drag, default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
repeat=${REPEAT:-3}
rounds=${ROUNDS:-3}
drag=${DRAG:-5}
log=${1:-$(mktemp /tmp/splat-targets.XXXXXX)}

source bench/splat-bench-binary.sh

# label|LP_NUM_THREADS (empty: unset)|arguments
cases=(
  "5k||--edges 5000 --cpu --settings --drag $drag"
  "5k|2|--edges 5000 --cpu"
  "100k||--edges 100000 --cpu --settings --drag $drag"
  "100k|2|--edges 100000 --cpu"
  "1M||--edges 1000000 --cpu --settings --drag $drag"
  "1M|2|--edges 1000000 --cpu"
)

: >"$log"
for ((r = 1; r <= repeat; ++r)); do
  for c in "${cases[@]}"; do
    IFS='|' read -r label lp args <<<"$c"
    echo "== round $r, $label, LP_NUM_THREADS=${lp:-unset}, load $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$log"
    env ${lp:+LP_NUM_THREADS=$lp} timeout 900 scripts/with-xvfb.sh "$bin" --size 1280x800 \
      --bump off --frames "$rounds" --warmup 1 $args 2>&1 | grep '^SUMMARY' | sed "s/^/$label lp=${lp:-unset} /" |
      tee -a "$log" || echo "$label: run failed" | tee -a "$log"
  done
done

# Median of every figure per case and summary line (of the main report only the frame).
echo
awk '
  /^==/ { next }
  {
    key = $1 " " $2 " " $3
    for (i = 4; i <= NF; ++i) {
      split($i, kv, "=")
      if (kv[2] !~ /^[0-9.]+$/ || kv[1] == "lp_threads") continue
      if ($3 == "SUMMARY" && kv[1] != "frame_ms") continue
      k = key SUBSEP kv[1]
      if (!(k in n)) order[++m] = k
      v[k, ++n[k]] = kv[2]
    }
  }
  END {
    for (j = 1; j <= m; ++j) {
      k = order[j]
      c = n[k]
      for (a = 1; a <= c; ++a) s[a] = v[k, a]
      for (a = 1; a <= c; ++a)
        for (b = a + 1; b <= c; ++b)
          if (s[b] + 0 < s[a] + 0) { t = s[a]; s[a] = s[b]; s[b] = t }
      med = c % 2 ? s[(c + 1) / 2] : (s[c / 2] + s[c / 2 + 1]) / 2
      split(k, parts, SUBSEP)
      printf "%-32s %-28s median %10s of %d runs\n", parts[1], parts[2], med, c
    }
  }' "$log"
echo "log: $log"
