#!/usr/bin/env bash
# Writes the raw targets and view of a set of splatting frames (record DIR), or writes them again
# and compares them byte for byte with a recorded set (compare DIR): a host optimisation must
# leave every pixel as it was.
#   bash bench/pixel-check.sh record /tmp/pixels-before   # before the change
#   bash bench/pixel-check.sh compare /tmp/pixels-before  # after it; exit status 1 on a difference
set -euo pipefail
mode=${1:?record or compare}
dir=${2:?directory}
bin=${SPLAT_BENCH:-$(dirname "$0")/../build-bench/bin/splat-bench}

cases=(
  "thin-edges|--edges 20000 --size 640x400"
  "wide-edges|--edges 20000 --edge-width 3 --size 640x400"
  "random-edges|--edges 5000 --edge-kind random --edge-width 1.2 --size 640x400"
  "restriction|--edges 20000 --restriction --zoom 3 --size 640x400"
  "restriction-colours|--edges 20000 --restriction --zoom 2.5 --bump 3x3 --diffuse graph --size 640x400"
  "zoomed-boxes|--nodes-mode --nodes 20000 --node-size 3 --zoom 4 --size 640x400"
  "graph-colours|--edges 20000 --bump 3x3 --diffuse graph --size 640x400"
  "mean-colours|--edges 20000 --bump 5x5 --diffuse mean --edge-width 1 --size 640x400"
  "boxes|--nodes-mode --nodes 20000 --node-size 3 --bump 9x9 --size 640x400"
  "points|--nodes-mode --nodes 20000 --node-size 0.5 --size 640x400"
)

mkdir -p "$dir"
out=$dir
[ "$mode" = compare ] && out=$(mktemp -d)
status=0
for c in "${cases[@]}"; do
  name=${c%%|*}
  args=${c#*|}
  # shellcheck disable=SC2086
  xvfb-run -a -s "-screen 0 2560x1600x24" "$bin" $args --frames 1 --warmup 0 --dump "$out/$name" >/dev/null 2>&1
  if [ "$mode" = compare ]; then
    for f in "$dir/$name"-{density,field,diffuse,normal,colours,view}.raw; do
      [ -e "$f" ] || continue
      if cmp -s "$f" "$out/$(basename "$f")"; then echo "same      $(basename "$f")"
      else echo "DIFFERENT $(basename "$f")"; status=1; fi
    done
  else
    ls "$out/$name"-{density,field,diffuse,normal,colours,view}.raw 2>/dev/null || true
  fi
done
[ "$mode" = compare ] && rm -rf "$out"
exit $status
