#!/usr/bin/env python3
"""Partial densities of a large edge list on a local Dask cluster against one process.

    PYTHONPATH=build-bench/python /usr/bin/python3 bench/dask-bench.py --edges 100000000 \
        --partitions 200 --data /tmp/edges-1e8 --workers 2,4,8,14

The edges follow the splatting bench's "near" rule: nodes uniform in a 1000 x 1000 square, about
four a grid cell, each edge from a random node to a node of its own or a neighbouring cell. They
are written once as .npy partitions of float32 (x0, y0, x1, y1). Every run uses one thread per
worker and one engine thread per task, so that the speed-up is that of the workers alone.
"""

import argparse
import os
import resource
import sys
import time

import numpy as np


def generate(path, edges, partitions, seed=1):
    os.makedirs(path, exist_ok=True)
    done = os.path.join(path, "done")
    if os.path.exists(done):
        return sorted(os.path.join(path, f) for f in os.listdir(path) if f.endswith(".npy"))
    rng = np.random.default_rng(seed)
    nodes = max(2, edges // 5)
    cells = max(1, int(np.sqrt(nodes / 4.0)))
    xy = rng.uniform(0, 1000, size=(nodes, 2)).astype(np.float32)
    cx = np.minimum(cells - 1, (xy[:, 0] / 1000 * cells).astype(np.int64))
    cy = np.minimum(cells - 1, (xy[:, 1] / 1000 * cells).astype(np.int64))
    cell = cy * cells + cx
    order = np.argsort(cell, kind="stable")
    starts = np.searchsorted(cell[order], np.arange(cells * cells + 1))
    per = edges // partitions
    files = []
    for p in range(partitions):
        n = per if p < partitions - 1 else edges - per * (partitions - 1)
        src = rng.integers(0, nodes, size=n)
        ncx = np.clip(cx[src] + rng.integers(-1, 2, size=n), 0, cells - 1)
        ncy = np.clip(cy[src] + rng.integers(-1, 2, size=n), 0, cells - 1)
        c = ncy * cells + ncx
        lo, hi = starts[c], starts[c + 1]
        empty = hi <= lo
        pick = lo + (rng.random(n) * np.maximum(hi - lo, 1)).astype(np.int64)
        tgt = np.where(empty, rng.integers(0, nodes, size=n), order[np.minimum(pick, nodes - 1)])
        a = np.empty((n, 4), dtype=np.float32)
        a[:, 0:2] = xy[src]
        a[:, 2:4] = xy[tgt]
        f = os.path.join(path, f"part-{p:05d}.npy")
        np.save(f, a)
        files.append(f)
    open(done, "w").close()
    return files


def partial(path, frame):
    import graphsplat as gs
    a = np.load(path, mmap_mode="r")
    return gs.density(a[:, 0], a[:, 1], a[:, 2], a[:, 3], frame=frame)


def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--edges", type=int, default=100_000_000)
    ap.add_argument("--partitions", type=int, default=200)
    ap.add_argument("--data", default="/tmp/graphsplat-edges")
    ap.add_argument("--workers", default="2,4,8,14")
    ap.add_argument("--size", default="1280x800")
    ap.add_argument("--single", action="store_true", help="also time one process")
    args = ap.parse_args()

    import dask
    import distributed
    import graphsplat as gs
    import graphsplat.dask as gsd

    w, h = (int(v) for v in args.size.split("x"))
    frame = gs.Frame(w, h, window=(0, 0, 1000, 1000), threads=1)
    t = time.time()
    files = generate(args.data, args.edges, args.partitions)
    print(f"data: {args.edges} edges in {len(files)} partitions, {args.data} ({time.time() - t:.1f} s)")
    view_bytes = w * h * 8
    print(f"partial density: {w}x{h} int64 = {view_bytes / 2**20:.1f} MiB per partition and per reduction task")
    reference = None

    if args.single:
        t = time.time()
        total = None
        for f in files:
            d = partial(f, frame)
            total = d if total is None else total + d
        r = gs.finish(total, frame=frame, settings={"mapping": "linear", "relief": False})
        dt = time.time() - t
        reference = total
        print(f"one process: {dt:.1f} s, peak {peak_mib():.0f} MiB, {args.edges / dt / 1e6:.1f} M edges/s, "
              f"range {r.min:.3g}..{r.max:.3g}")

    for n in (int(v) for v in args.workers.split(",") if v):
        with distributed.LocalCluster(n_workers=n, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address=None) as cluster, distributed.Client(cluster) as client:
            client.run(lambda: __import__("graphsplat"))
            t = time.time()
            parts = [dask.delayed(partial)(f, frame) for f in files]
            level = parts
            while len(level) > 1:
                level = [dask.delayed(gsd._sum)(level[i:i + 8]) for i in range(0, len(level), 8)]
            total = client.compute(level[0]).result()
            gs.finish(total, frame=frame, settings={"mapping": "linear", "relief": False})
            dt = time.time() - t
            peaks = client.run(peak_mib)
            same = "" if reference is None else (", equal to one process" if np.array_equal(total, reference)
                                                  else ", DIFFERS from one process")
            print(f"{n} workers: {dt:.1f} s, peak per worker {min(peaks.values()):.0f}-{max(peaks.values()):.0f} MiB, "
                  f"{args.edges / dt / 1e6:.1f} M edges/s{same}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
