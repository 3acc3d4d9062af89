"""Rendering edges that live in a Dask collection: each partition becomes a partial density on
its worker, the partials are summed in a tree (exactly: they are integers), and the blur, range,
mapping and relief run once on the client.

    import dask.dataframe as dd
    from distributed import Client
    import graphsplat, graphsplat.dask

    client = Client("tcp://scheduler:8786")           # or a LocalCluster
    edges = dd.read_parquet("edges/")                 # columns x0, y0, x1, y1[, weight]
    frame = graphsplat.Frame(1920, 1080, window=(xmin, ymin, xmax, ymax))
    result = graphsplat.dask.render(edges, frame=frame, settings={"mapping": "linear"})
"""

from __future__ import annotations

from typing import Any, Mapping, Optional, Sequence

import numpy as np

from . import Frame, Result, density as _density, finish as _finish

__all__ = ["partial_densities", "density", "render"]


def _partition_density(part, frame: Frame, columns: Sequence[str], weight: Optional[str]) -> np.ndarray:
    x0, y0, x1, y1 = (np.asarray(part[c], dtype=np.float64) for c in columns)
    w = np.asarray(part[weight], dtype=np.float64) if weight is not None else None
    return _density(x0, y0, x1, y1, frame=frame, weights=w)


def _bag_partition_density(records, frame: Frame, weight: Optional[str]) -> np.ndarray:
    rows = list(records)
    if not rows:
        return np.zeros((frame.height, frame.width), dtype=np.int64)
    a = np.asarray([r[:4] for r in rows], dtype=np.float64)
    w = np.asarray([r[4] for r in rows], dtype=np.float64) if weight is not None else None
    return _density(a[:, 0], a[:, 1], a[:, 2], a[:, 3], frame=frame, weights=w)


def _sum(parts) -> np.ndarray:
    parts = list(parts)
    total = parts[0].copy()
    for p in parts[1:]:
        total += p
    return total


def partial_densities(edges, *, frame: Frame, columns=("x0", "y0", "x1", "y1"), weight: Optional[str] = None):
    """One delayed partial density per partition of a Dask DataFrame (named columns) or Bag
    (records (x0, y0, x1, y1[, weight]))."""
    import dask
    import dask.bag as db

    if isinstance(edges, db.Bag):
        return [dask.delayed(_bag_partition_density)(p, frame, weight) for p in edges.to_delayed()]
    missing = [c for c in list(columns) + ([weight] if weight else []) if c not in edges.columns]
    if missing:
        raise ValueError(f"edges: no column {missing[0]!r}; columns: {', '.join(map(str, edges.columns))}")
    return [dask.delayed(_partition_density)(p, frame, tuple(columns), weight) for p in edges.to_delayed()]


def density(edges, *, frame: Frame, columns=("x0", "y0", "x1", "y1"), weight: Optional[str] = None,
            split_every: int = 8):
    """The whole collection's density as one delayed int64 array: partials summed in a tree of
    fan-in ``split_every``, so that no task holds more than that many view-sized arrays."""
    import dask

    level = partial_densities(edges, frame=frame, columns=columns, weight=weight)
    if not level:
        return dask.delayed(np.zeros)((frame.height, frame.width), dtype=np.int64)
    if split_every < 2:
        raise ValueError(f"split_every: expected at least 2, got {split_every}")
    while len(level) > 1:
        level = [dask.delayed(_sum)(level[i:i + split_every]) for i in range(0, len(level), split_every)]
    return level[0]


def render(edges, *, frame: Frame, settings: Optional[Mapping[str, Any]] = None,
           columns=("x0", "y0", "x1", "y1"), weight: Optional[str] = None, split_every: int = 8,
           **compute_kwargs) -> Result:
    """Partial densities on the workers, their tree sum, then ``finish`` on the client."""
    total = density(edges, frame=frame, columns=columns, weight=weight, split_every=split_every)
    return _finish(total.compute(**compute_kwargs), frame=frame, settings=settings)
