#!/usr/bin/env bash
# End-to-end `splat-view --render` wall time of two builds, interleaved: the airline sample, and
# seeded random CSV graphs (nodes uniform in a 1000 x 1000 square, edges to nodes of the same or
# a neighbouring grid cell, as splat-bench's "near" graphs) read as a node table and edge list
# and, as "streamed", the same edges as one x0,y0,x1,y1 list; each with the defaults and with four
# --set options. Prints one line per run (with the load average) and a median table; also says
# whether both builds drew the same pixels (one untimed run of each to BMP, compared byte for
# byte: PNG bytes differ between encoders that write the same pixels).
# Without DISPLAY the runs are what a container does (no display, the CPU engine); under one
# Xvfb they draw with OpenGL, and no server start is timed:
#   bash bench/run-render.sh OLD_SPLAT_VIEW NEW_SPLAT_VIEW [EDGES...]
#   xvfb-run -a -s "-screen 0 2560x1600x24" bash bench/run-render.sh OLD NEW [EDGES...]
# EDGES: airlines or an edge count (default: airlines 100000 1000000).
# Environment: REPEAT (default 3), SIZE (default 1280x800), GRAPH_DIR (default /tmp/splat-render-graphs),
# SETS (default 1: also the four --set options; 0: the defaults only).
set -euo pipefail
old=$1
new=$2
shift 2
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(airlines 100000 1000000)
repeat=${REPEAT:-3}
size=${SIZE:-1280x800}
dir=${GRAPH_DIR:-/tmp/splat-render-graphs}
variants=(defaults)
[ "${SETS:-1}" = 1 ] && variants+=(sets)
mkdir -p "$dir"
echo "display: ${DISPLAY:-none (CPU engine)}"

for e in "${sizes[@]}"; do
  [ "$e" = airlines ] && continue
  [ -s "$dir/edges-$e.csv" ] && [ -s "$dir/segments-$e.csv" ] && continue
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
with open(f"{out}/edges-{edges}.csv", "w") as f, open(f"{out}/segments-{edges}.csv", "w") as s:
    f.write("source,target\n")
    s.write("x0,y0,x1,y1\n")
    for _ in range(edges):
        a = rng.randrange(nodes)
        cx = int(xy[a][0] / 1000 * cells) + rng.randint(-1, 1)
        cy = int(xy[a][1] / 1000 * cells) + rng.randint(-1, 1)
        near = grid.get((cx, cy)) or [rng.randrange(nodes)]
        b = rng.choice(near)
        f.write(f"n{a},n{b}\n")
        s.write(f"{xy[a][0]:.3f},{xy[a][1]:.3f},{xy[b][0]:.3f},{xy[b][1]:.3f}\n")
EOF
done

# The cases: label and the graph arguments.
cases=()
for e in "${sizes[@]}"; do
  if [ "$e" = airlines ]; then
    cases+=("airlines|")
  else
    cases+=("$e|$dir/edges-$e.csv --nodes $dir/nodes-$e.csv" "$e-streamed|$dir/segments-$e.csv")
  fi
done

# Four changes that leave the work of a frame as it is.
sets=(--set diffuseRadiusSP=6 --set linearMappingRB=1 --set adjustSplattingToZoomCB=0 --set specularExponentSP=33)
runs=$(mktemp)
trap 'rm -f "$runs"' EXIT
run() { # build variant graph-args output
  local bin=$1 variant=$2 graph=$3 out=$4 extra=()
  [ "$variant" = sets ] && extra=("${sets[@]}")
  # shellcheck disable=SC2086
  "$bin" $graph --size "$size" "${extra[@]}" --render "$out" >/dev/null 2>&1
}
for round in $(seq "$repeat"); do
  for c in "${cases[@]}"; do
    label=${c%%|*}
    graph=${c#*|}
    for variant in "${variants[@]}"; do
      for build in old new; do
        bin=$old
        [ $build = new ] && bin=$new
        load=$(cut -d' ' -f1 /proc/loadavg)
        start=$(date +%s.%N)
        run "$bin" "$variant" "$graph" "$dir/$build-$label-$variant.png" || echo "$label $variant $build: failed" >&2
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc)
        echo "$label $variant $build $t load $load" | tee -a "$runs"
      done
    done
  done
done

echo
echo "| graph | settings | old (s) | new (s) | saved (s) | load | same pixels |"
echo "|---|---|---|---|---|---|---|"
for c in "${cases[@]}"; do
  label=${c%%|*}
  graph=${c#*|}
  for variant in "${variants[@]}"; do
    med() { grep "^$label $variant $1 " "$runs" | awk '{print $'"$2"'}' | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
    o=$(med old 4)
    n=$(med new 4)
    l=$(grep "^$label $variant " "$runs" | awk '{print $6}' | sort -n | awk 'NR == 1 {lo = $1} {hi = $1} END {print lo "-" hi}')
    same=no
    run "$old" "$variant" "$graph" "$dir/old-$label-$variant.bmp" && run "$new" "$variant" "$graph" "$dir/new-$label-$variant.bmp" &&
      cmp -s "$dir/old-$label-$variant.bmp" "$dir/new-$label-$variant.bmp" && same=yes
    name=defaults
    [ "$variant" = sets ] && name="four --set"
    printf "| %s | %s | %.2f | %.2f | %.2f | %s | %s |\n" "$label" "$name" "$o" "$n" "$(echo "$o - $n" | bc)" "$l" "$same"
  done
done
