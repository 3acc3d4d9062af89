"""The module against the viewer: the same graph and settings give the same density, exactly,
and the same picture; an edge list larger than a memory limit streams through the viewer."""

import io
import json
import os
import resource
import subprocess

import numpy as np
import pytest

import graphsplat as gs

VIEWER = os.environ.get("GRAPHSPLAT_VIEWER")
pytestmark = pytest.mark.skipif(not VIEWER, reason="GRAPHSPLAT_VIEWER names no splat-view")


def headless_env():
    env = dict(os.environ)
    for var in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(var, None)
    # Under the sanitizers: Qt's memory-only window system keeps the context objects of the GL
    # widgets it cannot make until exit, which the leak check would report as ours.
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    return env


def run_viewer(args, **kw):
    return subprocess.run([VIEWER] + args, env=headless_env(), capture_output=True, text=True, timeout=300, **kw)


def write_graph(tmp_path, n=300, m=900, size=1.25, seed=4):
    rng = np.random.default_rng(seed)
    # Quarter units: exact in float, so the file and the arrays give the same coordinates.
    xy = rng.integers(0, 400, size=(n, 2)) / 4.0
    src = rng.integers(0, n, size=m)
    dst = (src + rng.integers(1, n, size=m)) % n
    w = rng.integers(1, 9, size=m) / 2.0
    with open(tmp_path / "nodes.csv", "w") as f:
        f.write("id,x,y,size\n")
        for i, (x, y) in enumerate(xy):
            f.write(f"n{i},{x},{y},{size}\n")
    with open(tmp_path / "edges.csv", "w") as f:
        f.write("source,target,w\n")
        for a, b, c in zip(src, dst, w):
            f.write(f"n{a},n{b},{c}\n")
    return xy, src, dst, w


@pytest.mark.parametrize("weighted", [False, True])
def test_the_module_draws_what_the_viewer_dumps(tmp_path, weighted):
    xy, src, dst, w = write_graph(tmp_path)
    dump = tmp_path / "dump"
    args = [str(tmp_path / "edges.csv"), "--nodes", str(tmp_path / "nodes.csv"), "--panel-defaults",
            "--engine", "cpu", "--size", "317x211", "--set", "bumpmapGB=0", "--set", "linearMappingRB=1",
            "--render", str(tmp_path / "v.png"), "--dump", str(dump)] + (["--weight", "w"] if weighted else [])
    r = run_viewer(args)
    assert r.returncode == 0, r.stderr
    meta = json.load(open(dump / "frame.json"))
    assert meta["engine"] == "cpu"
    frame = gs.Frame.from_json(meta)
    # The viewer draws edges an eighth of the nodes' size wide.
    widths = np.full(src.size, 1.25 / 8)
    d = gs.density(xy[src, 0], xy[src, 1], xy[dst, 0], xy[dst, 1], frame=frame, widths=widths,
                   weights=w if weighted else None)
    result = gs.finish(d, frame=frame, settings=meta["settings"])
    viewer_density = np.load(dump / "density.npy")[..., 0]
    assert np.count_nonzero(viewer_density) > 1000
    assert np.array_equal(result.density, viewer_density)
    viewer_field = np.load(dump / "field.npy")[..., 0]
    assert np.abs(result.field - viewer_field).max() <= 2e-5 * viewer_field.max()
    assert result.max == pytest.approx(meta["max"], rel=1e-6)


@pytest.mark.skipif("ASAN_OPTIONS" in os.environ,
                    reason="AddressSanitizer reserves more address space than the limit leaves")
def test_a_csv_larger_than_the_memory_limit_streams(tmp_path):
    # More text than the address space the viewer may use, and far less address space than a
    # graph of these edges would take: a first part, then one block written again and again.
    limit = 600 * 2**20
    rng = np.random.default_rng(9)

    def block(count):
        a = rng.integers(0, 4000, size=(count, 2)) / 4.0
        b = a + rng.integers(-40, 41, size=(count, 2)) / 4.0
        wt = rng.integers(1, 5, size=count).astype(float)
        text = io.StringIO()
        np.savetxt(text, np.column_stack([a, b, wt]), fmt="%.2f", delimiter=",")
        return (a, b, wt), text.getvalue()

    first, first_text = block(200_000)
    rest, rest_text = block(1_000_000)
    repeats = 0
    path = tmp_path / "edges.csv"
    with open(path, "w") as f:
        f.write("x0,y0,x1,y1,weight\n" + first_text)
        while f.tell() <= limit * 1.05:
            f.write(rest_text)
            repeats += 1

    def cap():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    dump = tmp_path / "dump"
    # An address-space limit also counts what each thread's malloc arena reserves but never uses.
    env = dict(headless_env(), MALLOC_ARENA_MAX="2")
    r = subprocess.run([VIEWER, str(path), "--size", "400x300", "--weight", "weight", "--render",
                        str(tmp_path / "s.png"), "--dump", str(dump)], env=env, capture_output=True, text=True,
                       timeout=600, preexec_fn=cap)
    assert r.returncode == 0, r.stderr
    meta = json.load(open(dump / "frame.json"))
    assert meta["edges"] == 200_000 + repeats * 1_000_000
    frame = gs.Frame.from_json(meta)
    density = lambda p: gs.density(p[0][:, 0], p[0][:, 1], p[1][:, 0], p[1][:, 1], frame=frame, weights=p[2])
    total = density(first) + repeats * density(rest)
    result = gs.finish(total, frame=frame, settings=meta["settings"])
    assert np.array_equal(result.density, np.load(dump / "density.npy")[..., 0])
