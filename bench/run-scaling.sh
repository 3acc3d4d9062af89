#!/usr/bin/env bash
# Runs splat-bench over the scaling cases and prints the markdown tables of bench/README.md.
# Each case runs REPEAT times, the rounds going over all cases in turn so that a shared
# machine's changing load weighs on every case alike; the tables give the median of the runs.
# Bounded: fewer frames for the largest graphs and a per-run time limit; about 9 minutes on a
# 15-thread machine (llvmpipe) with the defaults; runs still waiting after 25 minutes are skipped.
#   bash bench/run-scaling.sh [OUTPUT.md]     (default: print only)
# Environment: BUILD_DIR (default build-bench), FRAMES (default 15), BIG_FRAMES (default 5),
# REPEAT (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${FRAMES:-15}
big=${BIG_FRAMES:-5}
repeat=${REPEAT:-3}
out=${1:-}

source bench/splat-bench-binary.sh

# group|label|arguments
cases=(
  "edges|1k edges|--edges 1000"
  "edges|10k edges|--edges 10000"
  "edges|100k edges|--edges 100000"
  "edges|200k edges|--edges 200000"
  "edges|500k edges|--edges 500000 --frames $big --warmup 1"
  "edges|1M edges|--edges 1000000 --frames $big --warmup 1"
  "nodes|10k nodes|--nodes-mode --nodes 10000"
  "nodes|100k nodes|--nodes-mode --nodes 100000"
  "nodes|500k nodes|--nodes-mode --nodes 500000 --frames $big --warmup 1"
  "nodes|1M nodes|--nodes-mode --nodes 1000000 --frames $big --warmup 1"
  "views|640x400|--edges 100000 --size 640x400"
  "views|1280x800|--edges 100000 --size 1280x800"
  "views|1920x1080|--edges 100000 --size 1920x1080"
  "views|1000x625, 1k edges|--edges 1000 --size 1000x625"
  "views|1414x884, 1k edges|--edges 1000 --size 1414x884"
  "bump|3x3, density colours|--edges 100000 --bump 3x3"
  "bump|9x9, density colours|--edges 100000 --bump 9x9"
  "bump|3x3, graph colours|--edges 100000 --bump 3x3 --diffuse graph"
  "bump|9x9, graph colours|--edges 100000 --bump 9x9 --diffuse graph"
  "bump|3x3, mean graph colours|--edges 100000 --bump 3x3 --diffuse mean"
  "bump|9x9, mean graph colours|--edges 100000 --bump 9x9 --diffuse mean"
)

raw=$(mktemp)
trap 'rm -f "$raw"' EXIT
start=$(date +%s)
deadline=$((start + 1500))
for round in $(seq "$repeat"); do
  for c in "${cases[@]}"; do
    IFS='|' read -r group label args <<<"$c"
    left=$((deadline - $(date +%s)))
    if [ "$left" -le 10 ]; then
      echo "  $label, run $round: skipped, out of time" >&2
      continue
    fi
    # shellcheck disable=SC2086
    line=$(timeout $((left < 240 ? left : 240)) scripts/with-xvfb.sh "$bin" --frames "$frames" \
      --warmup 2 $args 2>/dev/null | grep '^SUMMARY' || echo "SUMMARY failed=1")
    echo "$group|$label|$line" >>"$raw"
    echo "  $label, run $round: $(echo "$line" | grep -o 'frame_ms=[0-9.]*') ($(($(date +%s) - start)) s)" >&2
  done
done

machine="$(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores (nproc)"
renderer=$(scripts/with-xvfb.sh glxinfo -B 2>/dev/null | sed -n 's/^OpenGL renderer string: //p' || true)

python3 - "$raw" "$machine" "${renderer:-llvmpipe}" "$frames" "$big" "$repeat" <<'EOF' | if [ -n "$out" ]; then tee "$out"; else cat; fi
import sys
raw, machine, renderer, frames, big, repeat = sys.argv[1:7]
import statistics
runs = {}
order = []
for line in open(raw):
    group, label, summary = line.rstrip('\n').split('|', 2)
    kv = dict(x.split('=', 1) for x in summary.split()[1:] if '=' in x)
    if (group, label) not in runs:
        runs[(group, label)] = []
        order.append((group, label))
    if 'failed' not in kv:
        runs[(group, label)].append(kv)
rows = []
for key in order:
    good = runs[key]
    if not good:
        rows.append((key[0], key[1], {'failed': '1'}))
        continue
    merged = {}
    for k in good[0]:
        vals = []
        for kv in good:
            try: vals.append(float(kv[k]))
            except (KeyError, ValueError): pass
        merged[k] = str(statistics.median(vals)) if vals else good[0][k]
    merged['runs'] = str(len(good))
    rows.append((key[0], key[1], merged))

def num(kv, k):
    try: return float(kv[k])
    except (KeyError, ValueError): return None

def f(v, d=1):
    return '-' if v is None else f'{v:.{d}f}'

def pass_cell(kv, name):
    g, fl = num(kv, name + '_gpu'), num(kv, name + '_floor')
    if g is None: return '-'
    return f'{g:.1f}' if fl is None or fl <= 0 else f'{g:.1f} ({g / fl:.2f})'

print(f'Machine: {machine}; GL: {renderer}. Each figure: the median over {repeat} runs of the median of {frames} frames '
      f'({big} for 500k and more elements).')
print()
titles = {'edges': 'Edge splatting, 1280×800, bump mapping off',
          'nodes': 'Node splatting, 1280×800, bump mapping off',
          'views': 'Edge splatting, bump mapping off, by view size (100k edges unless said)',
          'bump': '100k edges, 1280×800, bump mapping on'}
for group in ['edges', 'nodes', 'views', 'bump']:
    print(f'**{titles[group]}** (pass: GPU ms, in brackets its ratio to its floor)')
    print()
    print('| case | frame ms | density wall / GPU ms | selection ms | plain view ms | density / plain | edge colours | blur | reduction | colour mapping | diffuse | normal map | lighting or display | floors ms | frame / floors | frame / (floors + plain) | targets MiB | peak RSS MiB |')
    print('|' + '---|' * 18)
    for g, label, kv in rows:
        if g != group: continue
        if 'failed' in kv:
            print(f'| {label} | failed |' + ' |' * 16)
            continue
        show = pass_cell(kv, 'lighting') if 'lighting_gpu' in kv else pass_cell(kv, 'display')
        print(f"| {label} | {f(num(kv,'frame_ms'))} | {f(num(kv,'density_cpu'))} / {f(num(kv,'density_gpu'))} "
              f"| {f(num(kv,'selection_ms'))} | {f(num(kv,'plain_ms'))} | {f(num(kv,'density_plain_ratio'),2)} "
              f"| {pass_cell(kv,'edge_colours')} | {pass_cell(kv,'blur')} | {pass_cell(kv,'reduction')} "
              f"| {pass_cell(kv,'colour_mapping')} | {pass_cell(kv,'diffuse')} | {pass_cell(kv,'normal_map')} | {show} "
              f"| {f(num(kv,'floor_sum'))} | {f(num(kv,'frame_floor_ratio'),2)} | {f(num(kv,'frame_floor_plain_ratio'),2)} "
              f"| {f(num(kv,'targets_mib'))} | {f(num(kv,'rss_mib'))} |")
    print()
EOF
echo "total $(($(date +%s) - start)) s" >&2
