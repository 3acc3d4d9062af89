#!/usr/bin/env bash
# End-to-end `splat-view --render` wall time of two builds, interleaved, on seeded random CSV
# graphs (nodes uniform in a 1000 x 1000 square, edges to nodes of the same or a neighbouring
# grid cell, as splat-bench's "near" graphs), with the defaults and with four --set options.
# Prints one line per run and a median table; also says whether both builds wrote the same bytes.
# Needs an X display: run it under one Xvfb, so that no server start is timed.
#   xvfb-run -a -s "-screen 0 2560x1600x24" bash bench/run-render.sh OLD_SPLAT_VIEW NEW_SPLAT_VIEW [EDGES...]
# (default edges 5000 100000 1000000).
# Environment: REPEAT (default 3), SIZE (default 1280x800), GRAPH_DIR (default /tmp/splat-render-graphs).
set -euo pipefail
[ -n "${DISPLAY:-}" ] || { echo "run-render.sh: no X display; run it under xvfb-run" >&2; exit 2; }
old=$1
new=$2
shift 2
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(5000 100000 1000000)
repeat=${REPEAT:-3}
size=${SIZE:-1280x800}
dir=${GRAPH_DIR:-/tmp/splat-render-graphs}
mkdir -p "$dir"

for e in "${sizes[@]}"; do
  [ -s "$dir/edges-$e.csv" ] && continue
  python3 - "$e" "$dir" <<'EOF'
import random, sys
edges, out = int(sys.argv[1]), sys.argv[2]
nodes = max(edges // 5, 2)
rng = random.Random(1)
cells = max(int((nodes / 4) ** 0.5), 1)
grid = {}
xy = []
with open(f"{out}/nodes-{edges}.csv", "w") as f:
    f.write("id,x,y\n")
    for i in range(nodes):
        x, y = rng.uniform(0, 1000), rng.uniform(0, 1000)
        xy.append((x, y))
        grid.setdefault((int(x / 1000 * cells), int(y / 1000 * cells)), []).append(i)
        f.write(f"n{i},{x:.3f},{y:.3f}\n")
with open(f"{out}/edges-{edges}.csv", "w") as f:
    f.write("source,target\n")
    for _ in range(edges):
        a = rng.randrange(nodes)
        cx = int(xy[a][0] / 1000 * cells) + rng.randint(-1, 1)
        cy = int(xy[a][1] / 1000 * cells) + rng.randint(-1, 1)
        near = grid.get((cx, cy)) or [rng.randrange(nodes)]
        f.write(f"n{a},n{rng.choice(near)}\n")
EOF
done

# Four changes that leave the work of a frame as it is.
sets=(--set diffuseRadiusSP=6 --set linearMappingRB=1 --set adjustSplattingToZoomCB=0 --set specularExponentSP=33)
runs=$(mktemp)
trap 'rm -f "$runs"' EXIT
for round in $(seq "$repeat"); do
  for e in "${sizes[@]}"; do
    for variant in defaults sets; do
      for build in old new; do
        bin=$old
        [ $build = new ] && bin=$new
        extra=()
        [ $variant = sets ] && extra=("${sets[@]}")
        png="$dir/$build-$e-$variant.png"
        start=$(date +%s.%N)
        "$bin" "$dir/edges-$e.csv" --nodes "$dir/nodes-$e.csv" --size "$size" "${extra[@]}" --render "$png" \
          >/dev/null 2>&1
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc)
        echo "$e $variant $build $t" | tee -a "$runs"
      done
    done
  done
done

echo
echo "| edges | settings | old (s) | new (s) | saved (s) | same image |"
echo "|---|---|---|---|---|---|"
for e in "${sizes[@]}"; do
  for variant in defaults sets; do
    med() { grep "^$e $variant $1 " "$runs" | awk '{print $4}' | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
    o=$(med old)
    n=$(med new)
    same=no
    cmp -s "$dir/old-$e-$variant.png" "$dir/new-$e-$variant.png" && same=yes
    label=defaults
    [ $variant = sets ] && label="four --set"
    printf "| %s | %s | %.2f | %.2f | %.2f | %s |\n" "$e" "$label" "$o" "$n" "$(echo "$o - $n" | bc)" "$same"
  done
done
