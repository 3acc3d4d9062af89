"""Partial densities on the workers of a local cluster, summed in a tree: the same picture as one
process, even when a worker dies during the run."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import graphsplat as gs

dask = pytest.importorskip("dask")
dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
pd = pytest.importorskip("pandas")

import graphsplat.dask as gsd  # noqa: E402

FRAME = gs.Frame(160, 120, window=(-10, -10, 10, 10), radius=4, sigma=2.0)
SETTINGS = {"mapping": "linear", "colors": "viridis", "relief": False}


def edge_table(n=20000, seed=5):
    rng = np.random.default_rng(seed)
    a = rng.normal(0, 4, size=(n, 2))
    b = a + rng.normal(0, 2, size=(n, 2))
    return pd.DataFrame({"x0": a[:, 0], "y0": a[:, 1], "x1": b[:, 0], "y1": b[:, 1],
                         "weight": rng.uniform(0.5, 2, size=n)})


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, protocol="tcp") as c:
        with distributed.Client(c) as client:
            yield c, client


def single_process(table, weight=None):
    w = table[weight].to_numpy() if weight else None
    d = gs.density(table.x0.to_numpy(), table.y0.to_numpy(), table.x1.to_numpy(), table.y1.to_numpy(), frame=FRAME,
                   weights=w)
    return d, gs.finish(d, frame=FRAME, settings=SETTINGS)


@pytest.mark.parametrize("weight", [None, "weight"])
def test_fifty_partitions_on_four_workers_equal_one_process(cluster, weight):
    _, client = cluster
    table = edge_table()
    d, expected = single_process(table, weight)
    edges = dd.from_pandas(table, npartitions=50)
    total = gsd.density(edges, frame=FRAME, weight=weight).compute()
    assert np.array_equal(total, d)
    r = gsd.render(edges, frame=FRAME, settings=SETTINGS, weight=weight)
    assert np.array_equal(r.image, expected.image)
    assert (r.min, r.max) == (expected.min, expected.max)


def test_a_bag_of_records_renders_alike(cluster):
    table = edge_table(3000)
    d, _ = single_process(table)
    bag = dask.bag.from_sequence([tuple(r) for r in table[["x0", "y0", "x1", "y1"]].itertuples(index=False)],
                                 npartitions=13)
    assert np.array_equal(gsd.density(bag, frame=FRAME).compute(), d)


def slow_partition(part, frame):
    time.sleep(0.3)
    return gs.density(part.x0.to_numpy(), part.y0.to_numpy(), part.x1.to_numpy(), part.y1.to_numpy(), frame=frame)


def test_a_worker_killed_during_the_run_changes_nothing(cluster):
    c, client = cluster
    table = edge_table()
    d, _ = single_process(table)
    edges = dd.from_pandas(table, npartitions=50)
    partials = [dask.delayed(slow_partition)(p, FRAME) for p in edges.to_delayed()]
    level = partials
    while len(level) > 1:
        level = [dask.delayed(gsd._sum)(level[i:i + 8]) for i in range(0, len(level), 8)]
    future = client.compute(level[0])
    # Wait until work is under way, then kill one worker process outright.
    deadline = time.time() + 30
    while time.time() < deadline and not any(client.processing().values()):
        time.sleep(0.05)
    time.sleep(0.5)
    pids = client.run(os.getpid)
    victim = sorted(pids)[0]
    os.kill(pids[victim], signal.SIGKILL)
    total = future.result(timeout=120)
    assert np.array_equal(total, d)
    # The task really lost its worker: the process that was killed is not among the workers now.
    assert pids[victim] not in client.run(os.getpid).values()
