"""The module's partial densities, finish and errors."""

import math

import numpy as np
import pytest

import graphsplat as gs


def random_edges(n, seed=1, spread=10.0):
    rng = np.random.default_rng(seed)
    a = rng.uniform(-spread, spread, size=(n, 2))
    b = a + rng.normal(0, spread / 4, size=(n, 2))
    return a[:, 0], a[:, 1], b[:, 0], b[:, 1]


FRAME = gs.Frame(317, 211, window=(-12, -12, 12, 12))


@pytest.mark.parametrize("weighted", [False, True])
def test_partials_add_up_bit_for_bit_whatever_the_split_and_order(weighted):
    x0, y0, x1, y1 = random_edges(3000)
    rng = np.random.default_rng(7)
    w = rng.uniform(0, 5, size=x0.size) if weighted else None
    # Widths of a few pixels for a third of the edges: bands as well as lines.
    widths = np.where(np.arange(x0.size) % 3 == 0, 0.3, 0.0)
    whole = gs.density(x0, y0, x1, y1, frame=FRAME, weights=w, widths=widths)
    assert whole.dtype == np.int64 and whole.shape == (211, 317)
    assert whole.sum() > 0
    for parts in (1, 3, 17):
        cuts = np.sort(rng.choice(np.arange(1, x0.size), size=parts - 1, replace=False))
        pieces = np.split(np.arange(x0.size), cuts)
        partials = [gs.density(x0[p], y0[p], x1[p], y1[p], frame=FRAME, weights=None if w is None else w[p],
                               widths=widths[p]) for p in pieces]
        for order in (range(parts), reversed(range(parts)), rng.permutation(parts)):
            total = np.zeros_like(whole)
            for i in order:
                total += partials[i]
            assert np.array_equal(total, whole), f"{parts} partitions"


def test_counts_are_whole_units_and_weights_scale_them():
    x0, y0, x1, y1 = np.array([-5.0]), np.array([0.0]), np.array([5.0]), np.array([0.0])
    d = gs.density(x0, y0, x1, y1, frame=FRAME)
    assert set(np.unique(d)) <= {0, gs.FIXED_POINT_ONE}
    d7 = gs.density(x0, y0, x1, y1, frame=FRAME, weights=np.array([0.25]))
    assert np.array_equal(d7, d // 4)


def test_unsummable_weights_leave_their_edge_out():
    x0, y0, x1, y1 = random_edges(4, seed=3)
    w = np.array([1.0, math.nan, -1.0, math.inf])
    d = gs.density(x0, y0, x1, y1, frame=FRAME, weights=w)
    first = gs.density(x0[:1], y0[:1], x1[:1], y1[:1], frame=FRAME)
    assert np.array_equal(d, first)


def test_nodes_as_points_and_squares():
    x, y = np.array([0.0, 5.0]), np.array([0.0, 5.0])
    pts = gs.density(nodes=(x, y), frame=FRAME)
    assert pts.sum() == 2 * gs.FIXED_POINT_ONE
    # A square of one world unit is about 8.8 px wide in this frame.
    sq = gs.density(nodes=(x, y), sizes=np.array([1.0, 1.0]), frame=FRAME)
    covered = np.count_nonzero(sq)
    assert 2 * 7 * 7 <= covered <= 2 * 10 * 10


def test_finish_gives_the_field_range_and_image():
    x0, y0, x1, y1 = random_edges(500)
    d = gs.density(x0, y0, x1, y1, frame=FRAME)
    r = gs.finish(d, frame=FRAME, settings={"mapping": "linear", "colors": "viridis", "relief": False})
    assert r.field.shape == (211, 317) and r.field.dtype == np.float32
    assert r.image.shape == (211, 317, 4) and r.image.dtype == np.uint8
    assert r.min == pytest.approx(float(r.field.min())) and r.max == pytest.approx(float(r.field.max()))
    # The blur keeps the total (edge clamping aside) and spreads it.
    assert np.count_nonzero(r.field) > np.count_nonzero(d)
    j = r.frame_json()
    assert j["width"] == 317 and j["settings"]["getMappingType"] == 1 and j["engine"] == "cpu"


@pytest.mark.parametrize(
    "call, exc, word",
    [
        (lambda: gs.density([0, 1], [0], [1, 2], [1, 2], frame=FRAME), ValueError, "y0"),
        (lambda: gs.density([0], [math.nan], [1], [1], frame=FRAME), ValueError, "y0"),
        (lambda: gs.density(["a"], [0], [1], [1], frame=FRAME), TypeError, "x0"),
        (lambda: gs.density([0], [0], [1], [1], frame=FRAME, weights=[1, 2]), ValueError, "weights"),
        (lambda: gs.density([0], [0], [1], [1], frame=FRAME, widths=[math.inf]), ValueError, "widths"),
        (lambda: gs.density([[0]], [0], [1], [1], frame=FRAME), ValueError, "x0"),
        (lambda: gs.density([0], [0], [1], [1], frame=None), TypeError, "frame"),
        (lambda: gs.density(nodes=([0, 1], [0]), frame=FRAME), ValueError, "nodes y"),
        (lambda: gs.density([0], [0], [1e38], [1], frame=FRAME), ValueError,
         "x1: value 0 (1e+38) is beyond the range a float view can project"),
        (lambda: gs.density([0], [3e38], [1], [1], frame=FRAME), ValueError,
         "y0: value 0 (3e+38) is beyond the range a float view can project"),
        (lambda: gs.density([1e39], [0], [1], [1], frame=FRAME), ValueError, "x0: value 0 (1e+39) is beyond float range"),
        (lambda: gs.density(nodes=([0, 1e39], [0, 0]), frame=FRAME), ValueError,
         "nodes x: value 1 (1e+39) is beyond float range"),
        (lambda: gs.density([0], [0], [1], [1], frame=FRAME, weights=[1e308]), ValueError,
         "weights: value 0 (1e+308) is beyond float range"),
        (lambda: gs.density([0, 0], [0, 0], [1, 1], [1, 1], frame=FRAME, weights=[1, 1e-310]), ValueError,
         "weights: value 1 (1e-310) is too small for float"),
        (lambda: gs.density(nodes=([0], [0]), frame=FRAME, weights=[1e-310]), ValueError,
         "weights: value 0 (1e-310) is too small for float"),
        (lambda: gs.Frame(0, 10, window=(0, 0, 1, 1)), ValueError, "width"),
        (lambda: gs.Frame(10, 10), ValueError, "window"),
        (lambda: gs.Frame(10, 10, window=(0, 0, math.nan, 1)), ValueError, "window"),
        (lambda: gs.Frame(10, 10, window=(0, 0, 1, 1), radius=0), ValueError, "radius"),
        (lambda: gs.finish(np.zeros((3, 3)), frame=FRAME), TypeError, "density"),
        (lambda: gs.finish(np.zeros((3, 3), np.int64), frame=FRAME), ValueError, "shape"),
        (lambda: gs.finish(np.zeros((211, 317), np.int64), frame=FRAME, settings={"bogus": 1}), ValueError, "bogus"),
        (lambda: gs.finish(np.zeros((211, 317), np.int64), frame=FRAME, settings={"mapping": "cubic"}), ValueError,
         "mapping"),
        (lambda: gs.finish(np.zeros((211, 317), np.int64), frame=FRAME, settings={"colors": "nope"}), ValueError,
         "colors"),
        (lambda: gs.save_png("/nonexistent-dir/x.png", np.zeros((2, 2), np.uint8)), ValueError, "save_png"),
    ],
)
def test_bad_arguments_raise_naming_the_argument(call, exc, word):
    with pytest.raises(exc) as info:
        call()
    assert word in str(info.value)


def test_render_of_a_networkx_graph(tmp_path):
    nx = pytest.importorskip("networkx")
    g = nx.grid_2d_graph(6, 6)
    for n in g.nodes:
        g.nodes[n]["pos"] = (float(n[0]), float(n[1]))
    r = gs.render(g, width=120, height=90, settings={"relief": False})
    assert np.count_nonzero(r.density) > 0 and r.max > 0
    out = tmp_path / "grid.png"
    gs.save_png(out, r.image)
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
