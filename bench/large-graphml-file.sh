#!/usr/bin/env bash
# Writes DIR/large.graphml for splat-read-bench: 200k nodes with x/y and 1M edges with a weight
# between random nodes (seeded), every value a <data> element (about 91 MB).
#   bench/large-graphml-file.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
awk -v f="$dir/large.graphml" 'BEGIN {
  srand(7)
  print "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">" > f
  print "<key id=\"x\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>" > f
  print "<key id=\"y\" for=\"node\" attr.name=\"y\" attr.type=\"double\"/>" > f
  print "<key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>\n<graph edgedefault=\"directed\">" > f
  for (i = 0; i < 200000; i++)
    printf "<node id=\"n%d\"><data key=\"x\">%.6f</data><data key=\"y\">%.6f</data></node>\n", i, rand() * 1000, rand() * 1000 > f
  for (e = 0; e < 1000000; e++)
    printf "<edge source=\"n%d\" target=\"n%d\"><data key=\"w\">%.3f</data></edge>\n", int(rand() * 200000), int(rand() * 200000), rand() * 10 > f
  print "</graph>\n</graphml>" > f
}'
