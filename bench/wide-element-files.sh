#!/usr/bin/env bash
# Writes one-element-wide graph files for splat-read-bench: node n carries K numeric attributes
# (GraphML <data>, GEXF declared and undeclared <attvalue>, GML keys, JSON keys), node m none.
#   bench/wide-element-files.sh DIR K
set -euo pipefail
dir=$1 k=$2
mkdir -p "$dir"
awk -v k="$k" -v dir="$dir" 'BEGIN {
  f = dir "/wide.graphml"
  printf "<graphml>" > f
  for (i = 0; i < k; i++) printf "<key id=\"k%d\" for=\"node\" attr.name=\"a%d\" attr.type=\"double\"/>", i, i > f
  printf "<graph><node id=\"n\">" > f
  for (i = 0; i < k; i++) printf "<data key=\"k%d\">%d</data>", i, i > f
  print "</node><node id=\"m\"/><edge source=\"n\" target=\"m\"/></graph></graphml>" > f
  for (declared = 0; declared < 2; declared++) {
    f = dir (declared ? "/wide.gexf" : "/undeclared.gexf")
    printf "<gexf><graph>" > f
    if (declared) {
      printf "<attributes class=\"node\">" > f
      for (i = 0; i < k; i++) printf "<attribute id=\"%d\" title=\"a%d\" type=\"double\"/>", i, i > f
      printf "</attributes>" > f
    }
    printf "<nodes><node id=\"n\"><attvalues>" > f
    for (i = 0; i < k; i++) printf "<attvalue for=\"%d\" value=\"%d\"/>", i, i > f
    print "</attvalues></node><node id=\"m\"/></nodes><edges><edge source=\"n\" target=\"m\"/></edges></graph></gexf>" > f
  }
  f = dir "/wide.gml"
  print "graph [ node [ id 1" > f
  for (i = 0; i < k; i++) printf " a%d %d\n", i, i > f
  print "] node [ id 2 ] edge [ source 1 target 2 ] ]" > f
  f = dir "/wide.json"
  printf "{\"nodes\": [{\"id\": \"n\"" > f
  for (i = 0; i < k; i++) printf ", \"a%d\": %d", i, i > f
  print "}, {\"id\": \"m\"}], \"links\": [{\"source\": \"n\", \"target\": \"m\"}]}" > f
}'
