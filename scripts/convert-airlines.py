#!/usr/bin/env python3
"""Converts the US airline network of the npm package vega-datasets into the viewer's CSV files.

Usage: convert-airlines.py SOURCE [OUTDIR]

SOURCE is the package tarball (from `npm pack vega-datasets`) or a folder holding airports.csv
and flights-airport.csv. OUTDIR defaults to data/airlines beside this script's folder.

Writes OUTDIR/airports.csv (node table: id,x,y,name,city,state,flights,routes with x = longitude,
y = latitude, flights = flights from and to the airport, routes = routes touching it) and
OUTDIR/routes.csv (edge list: source,target,count). Only airports that appear in a route are kept.
"""

import csv
import hashlib
import io
import json
import os
import sys
import tarfile

AIRPORTS = "airports.csv"
FLIGHTS = "flights-airport.csv"


def read_sources(source):
    """Returns {file name: bytes} for the two input files and the package version (or None)."""
    wanted = (AIRPORTS, FLIGHTS)
    if os.path.isdir(source):
        files = {}
        for name in wanted:
            with open(os.path.join(source, name), "rb") as f:
                files[name] = f.read()
        return files, None
    files, version = {}, None
    with tarfile.open(source, "r:*") as tar:
        for member in tar.getmembers():
            base = os.path.basename(member.name)
            if member.name.endswith("/data/" + base) and base in wanted:
                files[base] = tar.extractfile(member).read()
            elif member.name.count("/") == 1 and base == "package.json":
                version = json.loads(tar.extractfile(member).read().decode("utf-8")).get("version")
    missing = [n for n in wanted if n not in files]
    if missing:
        sys.exit("convert-airlines: %s lacks %s" % (source, ", ".join(missing)))
    return files, version


def rows(data):
    return list(csv.DictReader(io.StringIO(data.decode("utf-8-sig"), newline="")))


def convert(files):
    airports = {r["iata"]: r for r in rows(files[AIRPORTS])}
    routes = rows(files[FLIGHTS])
    flights, degree = {}, {}
    for r in routes:
        for end in (r["origin"], r["destination"]):
            if end not in airports:
                sys.exit("convert-airlines: route %s-%s names unknown airport %s" % (r["origin"], r["destination"], end))
            flights[end] = flights.get(end, 0) + int(r["count"])
            degree[end] = degree.get(end, 0) + 1
    nodes = []
    for iata in sorted(flights):
        a = airports[iata]
        float(a["longitude"]), float(a["latitude"])  # fails loudly on a missing position
        nodes.append([iata, a["longitude"], a["latitude"], a["name"], a["city"], a["state"], flights[iata], degree[iata]])
    edges = [[r["origin"], r["destination"], int(r["count"])] for r in routes]
    return nodes, edges


def write_csv(path, header, records):
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        w.writerows(records)


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    out = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "airlines")
    files, version = read_sources(argv[1])
    nodes, edges = convert(files)
    os.makedirs(out, exist_ok=True)
    write_csv(os.path.join(out, "airports.csv"), ["id", "x", "y", "name", "city", "state", "flights", "routes"], nodes)
    write_csv(os.path.join(out, "routes.csv"), ["source", "target", "count"], edges)
    print("vega-datasets %s: %d airports, %d routes" % (version or "(folder)", len(nodes), len(edges)))
    for name in (AIRPORTS, FLIGHTS):
        print("  sha256 %s  %s" % (hashlib.sha256(files[name]).hexdigest(), name))


if __name__ == "__main__":
    main(sys.argv)
