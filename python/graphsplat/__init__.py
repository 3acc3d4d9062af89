"""Graph splatting from Python: density fields of a graph's edges or nodes on the CPU engine.

Density is a sum over elements, so it splits exactly: ``density`` returns the partial density of
the elements it is given as integers in fixed point, partial densities of any partitioning add up
(``a + b``, in any order) to the density of the whole graph bit for bit, and ``finish`` runs the
blur, the range, the colour mapping and the relief once on the sum.

    frame = graphsplat.Frame(1280, 800, window=(xmin, ymin, xmax, ymax))
    d = graphsplat.density(x0, y0, x1, y1, frame=frame)
    result = graphsplat.finish(d, frame=frame, settings={"mapping": "linear", "colors": "viridis"})
    graphsplat.save_png("graph.png", result.image)
"""

from __future__ import annotations

import json
import math
import os
import struct
import zlib
from dataclasses import dataclass, field
from typing import Any, Dict, Mapping, Optional, Sequence, Tuple

import numpy as np

from . import _core

__all__ = [
    "Frame",
    "Result",
    "density",
    "finish",
    "render",
    "save_png",
    "FIXED_POINT_ONE",
    "default_settings",
    "preset_colors",
]

#: The integer a partial density holds for one element covering a pixel with weight 1.
FIXED_POINT_ONE: int = _core.FIXED_POINT_ONE


@dataclass(frozen=True)
class Frame:
    """The pixels every partition draws into: the view's size, the world window it shows (or the
    camera matrices of a view, as a dump's ``frame.json`` gives them), and the kernel.

    ``window`` is (xmin, ymin, xmax, ymax) in world coordinates; it is fitted into the view as
    the viewer fits a graph's bounding box: centred, its larger relative side filling the view.
    """

    width: int
    height: int
    window: Optional[Tuple[float, float, float, float]] = None
    radius: int = 5
    sigma: float = 3.0
    projection: Optional[Tuple[float, ...]] = None
    modelview: Optional[Tuple[float, ...]] = None
    viewport: Optional[Tuple[int, int, int, int]] = None
    background: Tuple[int, int, int, int] = (255, 255, 255, 255)
    threads: int = 0

    def __post_init__(self):
        for name in ("width", "height"):
            v = getattr(self, name)
            if isinstance(v, bool) or not isinstance(v, (int, np.integer)):
                raise TypeError(f"Frame {name}: expected an integer, got {type(v).__name__}")
            if v < 1:
                raise ValueError(f"Frame {name}: must be at least 1, got {v}")
        if isinstance(self.radius, bool) or not isinstance(self.radius, (int, np.integer)) or self.radius < 1:
            raise ValueError(f"Frame radius: expected an integer of at least 1, got {self.radius!r}")
        if not (isinstance(self.sigma, (int, float, np.floating)) and math.isfinite(self.sigma) and self.sigma >= 0):
            raise ValueError(f"Frame sigma: expected a finite number of at least 0, got {self.sigma!r}")
        if self.projection is None:
            if self.window is None:
                raise ValueError("Frame: give a world window (xmin, ymin, xmax, ymax) or camera matrices")
            if len(self.window) != 4 or not all(math.isfinite(float(v)) for v in self.window):
                raise ValueError(f"Frame window: expected four finite numbers, got {self.window!r}")
            xmin, ymin, xmax, ymax = (float(v) for v in self.window)
            if not (xmax >= xmin and ymax >= ymin):
                raise ValueError(f"Frame window: expected xmin <= xmax and ymin <= ymax, got {self.window!r}")
            proj, mv = _ortho_camera(xmin, ymin, xmax, ymax, int(self.width), int(self.height))
            object.__setattr__(self, "projection", proj)
            object.__setattr__(self, "modelview", mv)
        else:
            if self.modelview is None:
                raise ValueError("Frame: camera matrices need both projection and modelview")
            for name in ("projection", "modelview"):
                m = tuple(float(v) for v in getattr(self, name))
                if len(m) != 16 or not all(math.isfinite(v) for v in m):
                    raise ValueError(f"Frame {name}: expected 16 finite numbers")
                object.__setattr__(self, name, m)
        if self.viewport is None:
            object.__setattr__(self, "viewport", (0, 0, int(self.width), int(self.height)))
        elif len(self.viewport) != 4:
            raise ValueError(f"Frame viewport: expected four integers, got {self.viewport!r}")

    @classmethod
    def from_json(cls, source, **overrides) -> "Frame":
        """The frame of a viewer dump: a ``frame.json`` path, its text, or the parsed dict."""
        d = _load_json(source)
        cam = d.get("camera")
        if not cam:
            raise ValueError("Frame.from_json: the frame has no 'camera' (written by splat-view's --dump)")
        s = d.get("settings", {})
        kw = dict(
            width=int(d["width"]),
            height=int(d["height"]),
            projection=tuple(cam["projection"]),
            modelview=tuple(cam["modelview"]),
            viewport=tuple(int(v) for v in cam["viewport"]),
            radius=int(d.get("radius", s.get("getSplattingRadius", 5))),
            sigma=float(s.get("getSplattingSigma", 3.0)),
            background=tuple(int(v) for v in d.get("background", (255, 255, 255, 255))),
        )
        kw.update(overrides)
        return cls(**kw)

    def _as_core(self) -> Dict[str, Any]:
        return {
            "width": int(self.width),
            "height": int(self.height),
            "projection": list(self.projection),
            "modelview": list(self.modelview),
            "viewport": list(self.viewport),
            "radius": int(self.radius),
            "sigma": float(self.sigma),
            "background": list(self.background),
            "threads": int(self.threads),
        }


def _ortho_camera(xmin, ymin, xmax, ymax, width, height):
    # The viewer's 3D camera fitted to a box: centre and half height in doubles, matrices in
    # single precision, as the view computes them.
    cx = np.float32((xmin + xmax) / 2.0)
    cy = np.float32((ymin + ymax) / 2.0)
    aspect = width / height
    hh = max((ymax - ymin) / 2.0, (xmax - xmin) / 2.0 / aspect)
    if not (hh > 0) or not math.isfinite(hh):
        hh = 1.0
    hw = hh * width / height
    depth = 1.0e6
    proj = [0.0] * 16
    proj[0] = float(np.float32(2.0 / (2 * hw)))
    proj[5] = float(np.float32(2.0 / (2 * hh)))
    proj[10] = float(np.float32(-2.0 / (2 * depth)))
    proj[12] = float(np.float32(-0.0))
    proj[13] = float(np.float32(-0.0))
    proj[14] = float(np.float32(-0.0))
    proj[15] = 1.0
    mv = [0.0] * 16
    mv[0] = mv[5] = mv[10] = mv[15] = 1.0
    mv[12] = float(-cx)
    mv[13] = float(-cy)
    return tuple(proj), tuple(mv)


def _load_json(source):
    if isinstance(source, Mapping):
        return dict(source)
    if isinstance(source, (str, os.PathLike)) and os.path.exists(source):
        with open(source, "r", encoding="utf-8") as f:
            return json.load(f)
    if isinstance(source, str):
        return json.loads(source)
    raise TypeError(f"expected a frame.json path, text or dict, got {type(source).__name__}")


def _array(name, a, dtype=np.float64, allow_none=False):
    """A contiguous 1-D array of the given dtype without a copy where numpy can avoid one."""
    if a is None:
        if allow_none:
            return None
        raise TypeError(f"{name}: expected an array, got None")
    arr = np.asarray(a)
    if arr.dtype.kind not in "fiu" or arr.dtype == np.bool_:
        raise TypeError(f"{name}: expected numbers, got an array of dtype {arr.dtype}")
    if arr.ndim != 1:
        raise ValueError(f"{name}: expected a one-dimensional array, got shape {arr.shape}")
    return np.ascontiguousarray(arr, dtype=dtype)


def density(x0=None, y0=None, x1=None, y1=None, *, frame: Frame, weights=None, widths=None, nodes=None,
            sizes=None) -> np.ndarray:
    """The partial density of some edges (or nodes) as an int64 array of shape (height, width),
    row 0 the top row, in units of ``FIXED_POINT_ONE``.

    Edges: their end points in world coordinates (x0, y0) -> (x1, y1), optional ``weights`` (one
    per edge; NaN, infinite or negative weights leave their edge out; weights beyond float range or
    too small for float, and coordinates beyond what a float view can project (above 2.1e37 in
    size), raise ValueError) and ``widths`` (world units;
    an edge thinner than a pixel is a one-pixel line, a wider one a band of its width). Nodes:
    ``nodes=(x, y)`` with optional ``sizes`` (world units, width = height) and ``weights``.
    Partial densities of the same frame add up exactly: ``density(a) + density(b)``.
    """
    if not isinstance(frame, Frame):
        raise TypeError(f"frame: expected a graphsplat.Frame, got {type(frame).__name__}")
    core = frame._as_core()
    if nodes is not None:
        if any(v is not None for v in (x0, y0, x1, y1)) or widths is not None:
            raise TypeError("density: give edges (x0, y0, x1, y1, widths) or nodes=(x, y, sizes), not both")
        if len(nodes) != 2:
            raise ValueError("nodes: expected a pair of arrays (x, y)")
        x = _array("nodes x", nodes[0])
        y = _array("nodes y", nodes[1])
        w = _array("weights", weights, allow_none=True)
        s = _array("sizes", sizes, allow_none=True)
        return _core.node_density(x, y, s, w, core)
    if sizes is not None:
        raise TypeError("sizes: only with nodes=")
    a = [_array(n, v) for n, v in (("x0", x0), ("y0", y0), ("x1", x1), ("y1", y1))]
    w = _array("weights", weights, allow_none=True)
    wd = _array("widths", widths, allow_none=True)
    return _core.edge_density(a[0], a[1], a[2], a[3], w, wd, core)


# The settings panel's defaults, by the accessor names a dump's frame.json uses.
_PANEL_DEFAULTS: Dict[str, Any] = {
    "adjustSplattingToZoom": True,
    "bumpmapSplatting": True,
    "edgeSplatting": True,
    "edgeSplattingRestriction": False,
    "getAmbientColor": [255, 255, 255, 255],
    "getBumpmappingScaleFactor": 10.0,
    "getColorScale": {
        "colors": [[0, 255, 0, 255], [0, 0, 255, 255], [255, 255, 0, 255], [255, 0, 0, 255], [79, 0, 0, 255]],
        "gradient": True,
    },
    "getDiffuseColor": [0, 0, 0, 255],
    "getMappingType": 0,
    "getNormalMapFilterName": "9x9",
    "getSpecularColor": [150, 150, 150, 255],
    "getSpecularExponent": 32.0,
    "getSplattingRadius": 5,
    "getSplattingSigma": 3.0,
    "keepOriginalGraphImageInBackground": False,
    "splattingEnabled": True,
    "useGraphColorsForDiffuseMap": False,
    "useMeanGraphColorsForDiffuseMap": False,
    "useSpecular": True,
}

# Friendlier names for the same settings.
_ALIASES = {
    "mapping": "getMappingType",
    "colors": "getColorScale",
    "colour_scale": "getColorScale",
    "color_scale": "getColorScale",
    "gradient": "gradientColorScale",
    "splatting": "splattingEnabled",
    "relief": "bumpmapSplatting",
    "bumpmap": "bumpmapSplatting",
    "normal_filter": "getNormalMapFilterName",
    "ambient": "getAmbientColor",
    "diffuse": "getDiffuseColor",
    "specular": "useSpecular",
    "specular_color": "getSpecularColor",
    "specular_exponent": "getSpecularExponent",
    "scale_factor": "getBumpmappingScaleFactor",
    "adjust_to_zoom": "adjustSplattingToZoom",
}

_FILTERS = ("Sobel 3x3", "Sobel 5x5", "Prewitt 3x3", "Prewitt 5x5", "9x9")


def default_settings() -> Dict[str, Any]:
    """The settings panel's defaults, by the names of its accessors."""
    return json.loads(json.dumps(_PANEL_DEFAULTS))


def preset_colors(name: str):
    """The colours of one of the colour scale dialog's ready scales, by command-line name."""
    return _core.preset_colors(name)


def _colors(value):
    if isinstance(value, str):
        return {"colors": _core.preset_colors(value), "gradient": True}
    if isinstance(value, Mapping):
        return {"colors": [list(c) for c in value["colors"]], "gradient": bool(value.get("gradient", True))}
    cols = []
    for c in value:
        if isinstance(c, str):
            h = c.lstrip("#")
            if len(h) not in (6, 8) or any(ch not in "0123456789abcdefABCDEF" for ch in h):
                raise ValueError(f"settings colors: {c!r} is not #rrggbb or #rrggbbaa")
            c = [int(h[i:i + 2], 16) for i in range(0, len(h), 2)] + ([255] if len(h) == 6 else [])
        cols.append(list(c))
    return {"colors": cols, "gradient": True}


def _settings(settings: Optional[Mapping[str, Any]], frame: Frame) -> Dict[str, Any]:
    s = default_settings()
    # The kernel is the frame's, so that every partition and the finish agree on it.
    s["getSplattingRadius"] = int(frame.radius)
    s["getSplattingSigma"] = float(frame.sigma)
    if settings is None:
        return s
    if not isinstance(settings, Mapping):
        raise TypeError(f"settings: expected a dict, got {type(settings).__name__}")
    gradient = None
    for key, value in settings.items():
        name = _ALIASES.get(key, key)
        if name == "gradientColorScale":
            gradient = bool(value)
            continue
        if name not in _PANEL_DEFAULTS:
            raise ValueError(f"settings: unknown setting {key!r}; known: "
                             + ", ".join(sorted(set(_PANEL_DEFAULTS) | set(_ALIASES))))
        if name == "getMappingType" and isinstance(value, str):
            if value.lower() not in ("log", "logarithmic", "linear"):
                raise ValueError(f"settings mapping: expected 'log' or 'linear', got {value!r}")
            value = 1 if value.lower() == "linear" else 0
        elif name == "getColorScale":
            value = _colors(value)
        elif name == "getNormalMapFilterName" and value not in _FILTERS:
            raise ValueError(f"settings normal_filter: expected one of {', '.join(_FILTERS)}, got {value!r}")
        elif name in ("getSplattingRadius", "getSplattingSigma") and value != s[name]:
            raise ValueError(f"settings {key}: the kernel is the frame's (radius {frame.radius}, sigma {frame.sigma}); "
                             "set it on the Frame")
        s[name] = value
    if gradient is not None:
        s["getColorScale"]["gradient"] = gradient
    return s


@dataclass
class Result:
    """What ``finish`` makes: the maps as numpy arrays (row 0 the top row), the range and the image."""

    density: np.ndarray
    field: np.ndarray
    min: float
    max: float
    image: np.ndarray
    diffuse: np.ndarray
    height: Optional[np.ndarray] = None
    normal: Optional[np.ndarray] = None
    settings: Dict[str, Any] = field(default_factory=dict)
    frame: Optional[Frame] = None
    times: Dict[str, float] = field(default_factory=dict)

    @property
    def range(self) -> Tuple[float, float]:
        return (self.min, self.max)

    def frame_json(self) -> Dict[str, Any]:
        """The fields of the viewer's ``frame.json`` for this frame."""
        f = self.frame
        finite = lambda v: float(v) if math.isfinite(v) else None
        return {
            "width": int(f.width),
            "height": int(f.height),
            "min": finite(self.min),
            "max": finite(self.max),
            "background": list(f.background),
            "radius": int(f.radius),
            "settings": self.settings,
            "engine": "cpu",
            "camera": {"projection": list(f.projection), "modelview": list(f.modelview),
                       "viewport": list(f.viewport)},
        }


def finish(density: np.ndarray, *, frame: Frame, settings: Optional[Mapping[str, Any]] = None) -> Result:
    """Blur, range, colour mapping and relief of a (summed) partial density, once."""
    if not isinstance(frame, Frame):
        raise TypeError(f"frame: expected a graphsplat.Frame, got {type(frame).__name__}")
    d = np.asarray(density)
    if d.dtype != np.int64:
        raise TypeError(f"density: expected the int64 array graphsplat.density returns, got dtype {d.dtype}")
    if d.shape != (frame.height, frame.width):
        raise ValueError(f"density: shape {d.shape} does not match the frame's ({frame.height}, {frame.width})")
    s = _settings(settings, frame)
    out = _core.finish(np.ascontiguousarray(d), frame._as_core(), s)
    return Result(density=out["density"], field=out["field"], min=out["min"], max=out["max"], image=out["image"],
                  diffuse=out["diffuse"], height=out.get("height"), normal=out.get("normal"), settings=s,
                  frame=frame, times=out.get("times", {}))


def _graph_arrays(graph, pos, weight):
    nodes = list(graph.nodes)
    index = {n: i for i, n in enumerate(nodes)}
    xy = np.empty((len(nodes), 2), dtype=np.float64)
    for n, i in index.items():
        p = graph.nodes[n].get(pos) if isinstance(pos, str) else pos[n]
        if p is None:
            raise ValueError(f"render: node {n!r} has no position attribute {pos!r}")
        xy[i, 0], xy[i, 1] = float(p[0]), float(p[1])
    edges = list(graph.edges(data=True))
    src = np.fromiter((index[u] for u, _, _ in edges), dtype=np.int64, count=len(edges))
    dst = np.fromiter((index[v] for _, v, _ in edges), dtype=np.int64, count=len(edges))
    w = None
    if weight is not None:
        w = np.fromiter((float(d.get(weight, np.nan)) for _, _, d in edges), dtype=np.float64, count=len(edges))
    return xy, src, dst, w


def render(graph_or_arrays, *, frame: Optional[Frame] = None, settings=None, pos: Any = "pos", weight=None,
           width: int = 1280, height: int = 800, radius: int = 5, sigma: float = 3.0) -> Result:
    """One call from a graph to a picture: a networkx graph whose nodes carry ``pos`` (an
    attribute name, or a dict node -> (x, y)), or a tuple of edge arrays (x0, y0, x1, y1).
    Without a frame, the view of ``width`` x ``height`` is fitted to the graph's nodes."""
    weights = None
    if isinstance(graph_or_arrays, tuple):
        if len(graph_or_arrays) != 4:
            raise ValueError("render: expected a graph or a tuple of arrays (x0, y0, x1, y1)")
        x0, y0, x1, y1 = (_array(n, a) for n, a in zip(("x0", "y0", "x1", "y1"), graph_or_arrays))
        if weight is not None:
            weights = _array("weight", weight)
        xs = np.concatenate([x0, x1])
        ys = np.concatenate([y0, y1])
    else:
        xy, src, dst, weights = _graph_arrays(graph_or_arrays, pos, weight)
        x0, y0, x1, y1 = xy[src, 0], xy[src, 1], xy[dst, 0], xy[dst, 1]
        xs, ys = xy[:, 0], xy[:, 1]
    if frame is None:
        finite = np.isfinite(xs) & np.isfinite(ys)
        if not finite.any():
            raise ValueError("render: no finite node position to frame")
        xmin, xmax = float(xs[finite].min()), float(xs[finite].max())
        ymin, ymax = float(ys[finite].min()), float(ys[finite].max())
        # The viewer's fit leaves a margin of 5 % of the half extent.
        cx, cy, hx, hy = (xmin + xmax) / 2, (ymin + ymax) / 2, (xmax - xmin) / 2 * 1.05, (ymax - ymin) / 2 * 1.05
        frame = Frame(width, height, window=(cx - hx, cy - hy, cx + hx, cy + hy), radius=radius, sigma=sigma)
    d = density(x0, y0, x1, y1, frame=frame, weights=weights)
    return finish(d, frame=frame, settings=settings)


def save_png(path, image: np.ndarray) -> None:
    """Writes an RGBA (or RGB) uint8 image of shape (height, width, 4), row 0 the top row, as PNG."""
    img = np.asarray(image)
    if img.dtype != np.uint8 or img.ndim != 3 or img.shape[2] not in (3, 4):
        raise ValueError(f"save_png: expected a uint8 array of shape (H, W, 3 or 4), got {img.dtype} {img.shape}")
    h, w, c = img.shape
    raw = b"".join(b"\x00" + img[y].tobytes() for y in range(h))

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6 if c == 4 else 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    tmp = f"{os.fspath(path)}.{os.getpid()}.tmp"
    with open(tmp, "wb") as f:
        f.write(png)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)
