#!/usr/bin/env bash
# Runs splat-bench over an edge ladder (10k, 100k, 1M, 4M, 10M edges at 1280x800, bump mapping
# off) and prints the markdown tables of bench/README.md's scaling section: each figure at each
# size, its cost per edge, the increment per edge from one size to the next with the growth of the
# figure against the growth of the edge count, and the peak memory with its bytes per edge against
# the memory budget. Rows: the density selection and drawing (the pass's nested CPU scopes), the
# density pass, every other pass, the frame, the plain view of the same edges, and any stage the
# CPU engine's density stage (density-bench at the same size and thread count: geometry, raster,
# conversion to floats).
# Each size runs REPEAT times, the rounds going over all sizes in turn so that a shared machine's
# changing load weighs on every size alike; each run's load average is kept and reported.
#   bash bench/run-scaling.sh [OUTPUT.md]     (default: print only)
# Environment: BUILD_DIR (default build-bench), REPEAT (default 3), SIZES (default
# "10000 100000 1000000 4000000 10000000"), LP_NUM_THREADS (rasteriser threads, default 4: the
# machine is shared), BUDGET_MIB (default a quarter of physical memory, the viewer's own default
# budget), ENGINE_THREADS (the CPU engine's threads, default 2, as its targets are quoted), ALL=1
# to run the older case tables after the ladder (nodes, view sizes, bump mapping).
# About 12 minutes here with the defaults; a run still waiting after 60 minutes is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
repeat=${REPEAT:-3}
sizes=${SIZES:-"10000 100000 1000000 4000000 10000000"}
export LP_NUM_THREADS=${LP_NUM_THREADS:-4}
engineThreads=${ENGINE_THREADS:-2}
budget=${BUDGET_MIB:-$(awk '/^MemTotal:/ {printf "%d", $2 / 1024 / 4}' /proc/meminfo)}
out=${1:-}

source bench/splat-bench-binary.sh
# The CPU engine's density stage, timed alone beside each ladder run.
engineBin=$build/bin/density-bench
[ -x "$engineBin" ] || cmake --build "$build" -j"$(nproc)" --target density-bench >/dev/null 2>&1 || true

# Fewer frames for the largest graphs: each of their frames takes seconds.
framesFor() {
  if [ "$1" -ge 4000000 ]; then echo "--frames 3 --warmup 1"
  elif [ "$1" -ge 1000000 ]; then echo "--frames 5 --warmup 1"
  else echo "--frames 15 --warmup 2"; fi
}

cases=()
for n in $sizes; do cases+=("ladder|$n|--edges $n $(framesFor "$n")"); done
if [ "${ALL:-0}" = 1 ]; then
  cases+=(
    "nodes|10k nodes|--nodes-mode --nodes 10000 --frames 15 --warmup 2"
    "nodes|100k nodes|--nodes-mode --nodes 100000 --frames 15 --warmup 2"
    "nodes|1M nodes|--nodes-mode --nodes 1000000 --frames 5 --warmup 1"
    "views|640x400|--edges 100000 --size 640x400 --frames 15 --warmup 2"
    "views|1920x1080|--edges 100000 --size 1920x1080 --frames 15 --warmup 2"
    "bump|3x3, density colours|--edges 100000 --bump 3x3 --frames 15 --warmup 2"
    "bump|9x9, graph colours|--edges 100000 --bump 9x9 --diffuse graph --frames 15 --warmup 2"
    "bump|3x3, mean graph colours|--edges 100000 --bump 3x3 --diffuse mean --frames 15 --warmup 2"
  )
fi

raw=$(mktemp)
trap 'rm -f "$raw"' EXIT
start=$(date +%s)
deadline=$((start + 3600))
for round in $(seq "$repeat"); do
  for c in "${cases[@]}"; do
    IFS='|' read -r group label args <<<"$c"
    left=$((deadline - $(date +%s)))
    if [ "$left" -le 10 ]; then
      echo "  $label, run $round: skipped, out of time" >&2
      continue
    fi
    load=$(cut -d' ' -f1 /proc/loadavg)
    # shellcheck disable=SC2086
    line=$(timeout $((left < 900 ? left : 900)) scripts/with-xvfb.sh "$bin" --size 1280x800 --bump off $args \
      2>/dev/null | grep '^SUMMARY' || echo "SUMMARY failed=1")
    engine=""
    if [ "$group" = ladder ] && [ -x "$engineBin" ]; then
      # At ENGINE_THREADS threads; its keys renamed to engine_<stage>_ms.
      t=$engineThreads
      # shellcheck disable=SC2086
      engine=$(timeout $((left < 900 ? left : 900)) "$engineBin" --size 1280x800 --threads "$t" --frames 3 \
        --edges "$label" 2>/dev/null | grep '^SUMMARY' | tr ' ' '\n' |
        sed -n "s/^geometry${t}_ms=/engine_geometry_ms=/p; s/^raster${t}_ms=/engine_raster_ms=/p; s/^float${t}_ms=/engine_to_float_ms=/p" |
        tr '\n' ' ' || true)
    fi
    echo "$group|$label|$line load=$load $engine" >>"$raw"
    echo "  $label, run $round, load $load: $(echo "$line" | grep -o 'frame_ms=[0-9.]*') ($(($(date +%s) - start)) s)" >&2
  done
done

machine="$(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores (nproc)"
renderer=$(scripts/with-xvfb.sh glxinfo -B 2>/dev/null | sed -n 's/^OpenGL renderer string: //p' || true)

python3 - "$raw" "$machine" "${renderer:-llvmpipe}" "$repeat" "$LP_NUM_THREADS" "$budget" "$engineThreads" <<'EOF' | if [ -n "$out" ]; then tee "$out"; else cat; fi
import statistics, sys
raw, machine, renderer, repeat, lp, budget, engineThreads = sys.argv[1:8]
budget = float(budget)

runs, order = {}, []
for line in open(raw):
    group, label, summary = line.rstrip('\n').split('|', 2)
    kv = dict(x.split('=', 1) for x in summary.split()[1:] if '=' in x)
    key = (group, label)
    if key not in runs:
        runs[key] = []
        order.append(key)
    runs[key].append(kv)

def med(kvs, k):
    vals = []
    for kv in kvs:
        if 'failed' in kv: continue
        try: vals.append(float(kv[k]))
        except (KeyError, ValueError): pass
    return statistics.median(vals) if vals else None

def f(v, d=1):
    return '-' if v is None else f'{v:,.{d}f}'

def count(n):
    return f'{n // 1000000}M' if n % 1000000 == 0 else f'{n // 1000}k' if n % 1000 == 0 else str(n)

print(f'Machine: {machine}; GL: {renderer}, LP_NUM_THREADS={lp}; 1280×800, bump mapping off, near edges, '
      f'nodes = edges / 5. Each figure: the median over {repeat} runs of the median of each run\'s frames '
      f'(15 below 1M edges, 5 at 1M, 3 from 4M). CPU engine rows: its density stage alone (density-bench, '
      f'{engineThreads} threads, 3 frames a run; the raster includes the conversion to floats).')
print()

ladder = [k for k in order if k[0] == 'ladder']
sizes = [int(k[1]) for k in ladder]
good = {int(k[1]): [kv for kv in runs[k] if 'failed' not in kv] for k in ladder}
if sizes:
    # The rows: the density's steps, the passes, the frame, the plain view and any engine stage.
    rows = [('density selection', 'selection_ms'), ('density drawing', 'drawing_ms'),
            ('density pass (wall)', 'density_cpu'), ('edge colours (GPU)', 'edge_colours_gpu'),
            ('blur (GPU)', 'blur_gpu'), ('reduction (GPU)', 'reduction_gpu'),
            ('colour mapping (GPU)', 'colour_mapping_gpu'), ('display (GPU)', 'display_gpu'),
            ('frame', 'frame_ms'), ('plain view, same edges', 'plain_ms')]
    engine = sorted({k for n in sizes for kv in good[n] for k in kv if k.startswith('engine_') and k.endswith('_ms')})
    rows += [('CPU engine: ' + k[len('engine_'):-len('_ms')].replace('_', ' '), k) for k in engine]
    if not engine:
        rows.append(('CPU engine stages', None))
    vals = {key: {n: (med(good[n], key) if key else None) for n in sizes} for _, key in rows}
    # A stage the engine no longer times apart reads 0 at every size.
    rows = [(name, key) for name, key in rows if key is None or any(v for v in vals[key].values())]
    loads = {n: med(runs[('ladder', str(n))], 'load') for n in sizes}
    head = ' | '.join(count(n) for n in sizes)
    sep = '---|' * len(sizes)

    print('**Times (ms)**')
    print()
    print(f'| row | {head} |')
    print(f'|---|{sep}')
    for name, key in rows:
        print(f'| {name} | ' + ' | '.join(f(vals[key][n]) if key else '-' for n in sizes) + ' |')
    print('| runs (load average, median) | ' + ' | '.join(
        f'{len(good[n])} ({f(loads[n])})' for n in sizes) + ' |')
    print()

    # Per edge only what draws or walks the edges: the other passes work per pixel.
    perEdge = [(name, key) for name, key in rows
               if key in ('selection_ms', 'drawing_ms', 'density_cpu', 'edge_colours_gpu', 'frame_ms', 'plain_ms')
               or (key or '').startswith('engine_')]
    base = 100000 if 100000 in sizes else sizes[0]
    later = [n for n in sizes if n > base]
    print(f'**Cost per edge (ns)**' + (f', and at each size against its cost at {count(base)} edges' if later else ''))
    print()
    print(f'| row | {head} |' + ''.join(f' {count(n)} / {count(base)} |' for n in later))
    print(f'|---|{sep}' + '---|' * len(later))
    for name, key in perEdge:
        per = {n: (None if vals[key][n] is None else vals[key][n] * 1e6 / n) for n in sizes}
        ratios = [('-' if per[n] is None or not per[base] else f'{per[n] / per[base]:.2f}') for n in later]
        print(f'| {name} | ' + ' | '.join(f(per[n]) for n in sizes) + ' |' + ''.join(f' {r} |' for r in ratios))
    print()

    steps = list(zip(sizes, sizes[1:]))
    print('**From one size to the next**: the increment per added edge (ns), and the growth of the figure '
          'against that of the edge count')
    print()
    print('| row | ' + ' | '.join(f'{count(a)} → {count(b)} (edges ×{b / a:g})' for a, b in steps) + ' |')
    print('|---|' + '---|' * len(steps))
    for name, key in rows:
        if not key: continue
        cells = []
        for a, b in steps:
            va, vb = vals[key][a], vals[key][b]
            if va is None or vb is None: cells.append('-'); continue
            cells.append(f'{(vb - va) * 1e6 / (b - a):,.1f} (×{vb / va:.2f})' if va > 0 else f'{(vb - va) * 1e6 / (b - a):,.1f}')
        print(f'| {name} | ' + ' | '.join(cells) + ' |')
    print()

    rss = {n: med(good[n], 'rss_mib') for n in sizes}
    print(f'**Peak resident memory** (the whole benchmark process: graph, records, the plain view\'s vertex arrays, '
          f'the GL driver; budget {budget:,.0f} MiB, a quarter of physical memory)')
    print()
    print(f'| | {head} |')
    print(f'|---|{sep}')
    print('| peak RSS (MiB) | ' + ' | '.join(f(rss[n]) for n in sizes) + ' |')
    print('| bytes per edge, whole process | ' + ' | '.join(
        '-' if rss[n] is None else f'{rss[n] * 1048576 / n:,.0f}' for n in sizes) + ' |')
    print('| bytes per added edge, from the size before | - | ' + ' | '.join(
        '-' if rss[a] is None or rss[b] is None else f'{(rss[b] - rss[a]) * 1048576 / (b - a):,.0f}'
        for a, b in steps) + ' |')
    print('| within the budget | ' + ' | '.join(
        '-' if rss[n] is None else ('yes' if rss[n] <= budget else '**no**') for n in sizes) + ' |')
    print()

others = [k for k in order if k[0] != 'ladder']
if others:
    print('**Other cases** (1280×800 unless said)')
    print()
    print('| case | frame ms | density wall ms | selection ms | drawing ms | plain view ms | blur | reduction '
          '| colour mapping | display or lighting | peak RSS MiB | runs (load) |')
    print('|' + '---|' * 12)
    for key in others:
        kvs = [kv for kv in runs[key] if 'failed' not in kv]
        show = med(kvs, 'lighting_gpu') if med(kvs, 'lighting_gpu') is not None else med(kvs, 'display_gpu')
        print(f'| {key[1]} | {f(med(kvs, "frame_ms"))} | {f(med(kvs, "density_cpu"))} | {f(med(kvs, "selection_ms"))} '
              f'| {f(med(kvs, "drawing_ms"))} | {f(med(kvs, "plain_ms"))} | {f(med(kvs, "blur_gpu"))} '
              f'| {f(med(kvs, "reduction_gpu"))} | {f(med(kvs, "colour_mapping_gpu"))} | {f(show)} '
              f'| {f(med(kvs, "rss_mib"))} | {len(kvs)} ({f(med(runs[key], "load"))}) |')
    print()
EOF
echo "total $(($(date +%s) - start)) s" >&2
