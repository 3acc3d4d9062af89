// The Python module's core: argument checks, the GIL released around the engine, numpy arrays in
// and out without copies where numpy allows.
#include "engine/ArrayGeometry.h"
#include "engine/FloatRange.h"
#include "engine/ColorScales.h"
#include "engine/DensityRaster.h"
#include "engine/PostFrame.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <cstdio>
#include <functional>
#include <string>

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style>;

// The frame dict the Python layer builds from a Frame.
struct CoreFrame {
  splat::FrameInputs inputs;
  double pixelsPerUnit = 1;
  int radius = 5;
  float sigma = 3;
  unsigned threads = 0;
};

template <class T, size_t N> std::array<T, N> fixedList(const py::dict &d, const char *key) {
  const auto v = d[key].cast<std::vector<T>>();
  if (v.size() != N) throw py::value_error(std::string("frame ") + key + ": expected " + std::to_string(N) + " values");
  std::array<T, N> a{};
  std::copy(v.begin(), v.end(), a.begin());
  return a;
}

CoreFrame coreFrame(const py::dict &d) {
  CoreFrame f;
  f.inputs.width = d["width"].cast<int>();
  f.inputs.height = d["height"].cast<int>();
  if (f.inputs.width < 1 || f.inputs.height < 1) throw py::value_error("frame: width and height must be at least 1");
  // A view of more than 2^28 pixels would not fit the engine's working set on most machines.
  if (double(f.inputs.width) * f.inputs.height > double(1 << 28))
    throw py::value_error("frame: " + std::to_string(f.inputs.width) + "x" + std::to_string(f.inputs.height) +
                          " pixels is more than the engine draws (2^28)");
  f.inputs.projection = fixedList<float, 16>(d, "projection");
  f.inputs.modelview = fixedList<float, 16>(d, "modelview");
  f.inputs.viewport = fixedList<int, 4>(d, "viewport");
  const auto bg = fixedList<int, 4>(d, "background");
  for (int k = 0; k < 4; ++k) {
    if (bg[k] < 0 || bg[k] > 255) throw py::value_error("frame background: each channel 0 to 255");
    f.inputs.background[k] = std::uint8_t(bg[k]);
  }
  f.radius = d["radius"].cast<int>();
  f.sigma = d["sigma"].cast<float>();
  f.threads = unsigned(std::max(0, d["threads"].cast<int>()));
  f.inputs.convolutionRadius = f.radius;
  // The camera's scale: pixels per world unit along y, from the projection and the viewport.
  f.pixelsPerUnit = double(f.inputs.projection[5]) * f.inputs.viewport[3] / 2.0;
  if (!(f.pixelsPerUnit > 0) || !std::isfinite(f.pixelsPerUnit))
    throw py::value_error("frame: the camera maps world units to no pixels");
  return f;
}

// The array's data when it has `count` elements; the message names the argument otherwise.
const double *data(const std::optional<Doubles> &a, const char *name, py::ssize_t count) {
  if (!a) return nullptr;
  if (a->ndim() != 1) throw py::value_error(std::string(name) + ": expected a one-dimensional array");
  if (a->shape(0) != count)
    throw py::value_error(std::string(name) + ": " + std::to_string(a->shape(0)) + " values for " +
                          std::to_string(count) + " elements");
  return a->data();
}

void checkFinite(const double *v, py::ssize_t n, const char *name) {
  for (py::ssize_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i]))
      throw py::value_error(std::string(name) + ": value " + std::to_string(i) + " is not finite (" +
                            std::to_string(v[i]) + ")");
}

std::string shortNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Coordinates no float view can project are refused: beyond float range, or beyond the range a
// view frames (splat::framableCoordinate).
void checkFramable(const double *v, py::ssize_t n, const char *name) {
  for (py::ssize_t i = 0; i < n; ++i)
    if (!splat::framableCoordinate(v[i]))
      throw py::value_error(std::string(name) + ": value " + std::to_string(i) + " (" + shortNumber(v[i]) + ") is " +
                            (std::fabs(v[i]) > double(std::numeric_limits<float>::max())
                                 ? "beyond float range (above 3.4e38 in size)"
                                 : "beyond the range a float view can project (above 2.1e37 in size)"));
}

// Weights a float cannot hold are refused by what they are; NaN, infinite and negative ones
// leave their element out, as in the viewer.
void checkWeights(const double *w, py::ssize_t n) {
  if (!w) return;
  for (py::ssize_t i = 0; i < n; ++i) {
    const splat::WeightFit fit = splat::weightFit(w[i]);
    if (fit == splat::WeightFit::BeyondFloat || fit == splat::WeightFit::TooSmall) {
      throw py::value_error("weights: value " + std::to_string(i) + " (" + shortNumber(w[i]) + ") is " +
                            splat::weightFitReason(fit));
    }
  }
}

// The fixed-point sums as a top-row-first int64 array.
py::array_t<std::int64_t> topDown(const splat::FixedImage &img) {
  py::array_t<std::int64_t> out({py::ssize_t(img.height), py::ssize_t(img.width)});
  std::int64_t *dst = out.mutable_data();
  const size_t row = size_t(img.width);
  for (int y = 0; y < img.height; ++y)
    std::memcpy(dst + size_t(img.height - 1 - y) * row, img.data.data() + size_t(y) * row, row * sizeof(std::int64_t));
  return out;
}

splat::FixedImage rasterized(const splat::DensityElements &elements, const CoreFrame &f) {
  splat::FixedImage img(f.inputs.width, f.inputs.height, 1);
  splat::RasterOptions options;
  options.threads = f.threads;
  options.viewport = f.inputs.viewport;
  splat::rasterize(elements, img, options);
  if (!img.exact())
    throw std::overflow_error("density: the weights sum beyond the fixed point's range (2^31 per pixel)");
  return img;
}

// The elements `append` adds, drawn into the frame without the GIL, as a top-row-first array.
template <class Append> py::array_t<std::int64_t> drawnDensity(const CoreFrame &f, Append append) {
  splat::FixedImage img;
  {
    py::gil_scoped_release release;
    splat::DensityElements elements;
    append(splat::viewMapping(f.inputs, f.pixelsPerUnit), elements);
    img = rasterized(elements, f);
  }
  return topDown(img);
}

py::array_t<std::int64_t> edgeDensity(const Doubles &x0, const Doubles &y0, const Doubles &x1, const Doubles &y1,
                                      const std::optional<Doubles> &weights, const std::optional<Doubles> &widths,
                                      const py::dict &frame) {
  const CoreFrame f = coreFrame(frame);
  const py::ssize_t n = x0.ndim() == 1 ? x0.shape(0) : -1;
  if (n < 0) throw py::value_error("x0: expected a one-dimensional array");
  splat::EdgeArrays e;
  e.count = size_t(n);
  e.x0 = x0.data();
  e.y0 = data(y0, "y0", n);
  e.x1 = data(x1, "x1", n);
  e.y1 = data(y1, "y1", n);
  e.weights = data(weights, "weights", n);
  e.widths = data(widths, "widths", n);
  checkFinite(e.x0, n, "x0");
  checkFinite(e.y0, n, "y0");
  checkFinite(e.x1, n, "x1");
  checkFinite(e.y1, n, "y1");
  if (e.widths) checkFinite(e.widths, n, "widths");
  checkFramable(e.x0, n, "x0");
  checkFramable(e.y0, n, "y0");
  checkFramable(e.x1, n, "x1");
  checkFramable(e.y1, n, "y1");
  checkWeights(e.weights, n);
  return drawnDensity(f, [&](const splat::ViewMapping &view, splat::DensityElements &out) {
    splat::appendEdges(e, 0, e.count, view, out);
  });
}

py::array_t<std::int64_t> nodeDensity(const Doubles &x, const Doubles &y, const std::optional<Doubles> &sizes,
                                      const std::optional<Doubles> &weights, const py::dict &frame) {
  const CoreFrame f = coreFrame(frame);
  const py::ssize_t n = x.ndim() == 1 ? x.shape(0) : -1;
  if (n < 0) throw py::value_error("nodes x: expected a one-dimensional array");
  splat::NodeArrays a;
  a.count = size_t(n);
  a.x = x.data();
  a.y = data(y, "nodes y", n);
  a.sizes = data(sizes, "sizes", n);
  a.weights = data(weights, "weights", n);
  checkFinite(a.x, n, "nodes x");
  checkFinite(a.y, n, "nodes y");
  if (a.sizes) checkFinite(a.sizes, n, "sizes");
  checkFramable(a.x, n, "nodes x");
  checkFramable(a.y, n, "nodes y");
  checkWeights(a.weights, n);
  return drawnDensity(f, [&](const splat::ViewMapping &view, splat::DensityElements &out) {
    splat::appendNodes(a, 0, a.count, view, out);
  });
}

splat::Rgba8 colorOf(const py::handle &v, const char *name) {
  const auto c = v.cast<std::vector<int>>();
  if (c.size() != 3 && c.size() != 4) throw py::value_error(std::string("settings ") + name + ": expected [r, g, b(, a)]");
  splat::Rgba8 out{0, 0, 0, 255};
  for (size_t k = 0; k < c.size(); ++k) {
    if (c[k] < 0 || c[k] > 255) throw py::value_error(std::string("settings ") + name + ": channels 0 to 255");
    out[k] = std::uint8_t(c[k]);
  }
  return out;
}

splat::NormalFilter filterNamed(const std::string &name) {
  if (name == "Sobel 3x3") return splat::NormalFilter::Sobel3x3;
  if (name == "Sobel 5x5") return splat::NormalFilter::Sobel5x5;
  if (name == "Prewitt 3x3") return splat::NormalFilter::Prewitt3x3;
  if (name == "Prewitt 5x5") return splat::NormalFilter::Prewitt5x5;
  if (name == "9x9") return splat::NormalFilter::Filter9x9;
  throw py::value_error("settings getNormalMapFilterName: unknown filter '" + name + "'");
}

// The panel's settings by their accessor names, as the Python layer completes them.
splat::SplatSettings settingsOf(const py::dict &d) {
  splat::SplatSettings s;
  s.edges = d["edgeSplatting"].cast<bool>();
  s.restriction = d["edgeSplattingRestriction"].cast<bool>();
  s.splatting = d["splattingEnabled"].cast<bool>();
  s.mapping = d["getMappingType"].cast<int>() == 1 ? splat::Mapping::Linear : splat::Mapping::Logarithmic;
  s.radius = d["getSplattingRadius"].cast<int>();
  s.sigma = d["getSplattingSigma"].cast<float>();
  s.adjustToZoom = d["adjustSplattingToZoom"].cast<bool>();
  s.keepGraphImage = false;
  const py::dict scale = d["getColorScale"].cast<py::dict>();
  std::vector<splat::Rgba8> colors;
  for (const py::handle &c : scale["colors"].cast<py::list>()) colors.push_back(colorOf(c, "colors"));
  if (colors.size() < 2) throw py::value_error("settings colors: a colour scale needs at least two colours");
  s.gradient = scale["gradient"].cast<bool>();
  s.colorScale = splat::colorScaleTexels(colors, s.gradient);
  s.bumpmap = d["bumpmapSplatting"].cast<bool>();
  s.ambient = colorOf(d["getAmbientColor"], "ambient");
  s.diffuse = colorOf(d["getDiffuseColor"], "diffuse");
  s.specular = colorOf(d["getSpecularColor"], "specular_color");
  s.useSpecular = d["useSpecular"].cast<bool>();
  s.specularExponent = d["getSpecularExponent"].cast<float>();
  s.normalFilter = filterNamed(d["getNormalMapFilterName"].cast<std::string>());
  s.scaleFactor = d["getBumpmappingScaleFactor"].cast<float>();
  if (d["useGraphColorsForDiffuseMap"].cast<bool>() || d["useMeanGraphColorsForDiffuseMap"].cast<bool>())
    throw py::value_error("settings: the graph-colour diffuse sources need edge colours, which arrays do not carry");
  s.diffuseSource = splat::DiffuseSource::Density;
  return s;
}

template <class T, class F> py::array_t<T> topDownArray(const splat::Image<F> &img, size_t channels,
                                                        const std::function<void(const F &, T *)> &put) {
  std::vector<py::ssize_t> shape{py::ssize_t(img.height), py::ssize_t(img.width)};
  if (channels > 1) shape.push_back(py::ssize_t(channels));
  py::array_t<T> out(shape);
  T *dst = out.mutable_data();
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) put(img.at(x, img.height - 1 - y), dst + (size_t(y) * img.width + x) * channels);
  return out;
}

py::array_t<float> floats(const splat::FloatImage &img) {
  return topDownArray<float, float>(img, 1, [](const float &v, float *d) { *d = v; });
}

py::array_t<std::uint8_t> bytes(const splat::Rgba8Image &img) {
  return topDownArray<std::uint8_t, splat::Rgba8>(img, 4, [](const splat::Rgba8 &v, std::uint8_t *d) {
    for (int k = 0; k < 4; ++k) d[k] = v[k];
  });
}

py::dict finish(const py::array_t<std::int64_t, py::array::c_style> &density, const py::dict &frame,
                const py::dict &settings) {
  const CoreFrame f = coreFrame(frame);
  if (density.ndim() != 2 || density.shape(0) != f.inputs.height || density.shape(1) != f.inputs.width)
    throw py::value_error("density: shape does not match the frame");
  splat::FrameValue value;
  value.settings = settingsOf(settings);
  value.inputs = f.inputs;
  value.inputs.convolutionRadius = std::min(value.settings.radius, 2048);
  splat::Frame out;
  {
    py::gil_scoped_release release;
    splat::DensityMaps maps;
    maps.density = splat::FloatImage(f.inputs.width, f.inputs.height);
    // The engine's own conversion of the exact sums, so that floats agree with the viewer's.
    splat::FixedImage sums(f.inputs.width, f.inputs.height, 1);
    const std::int64_t *src = density.data();
    const size_t row = size_t(f.inputs.width);
    for (int y = 0; y < f.inputs.height; ++y)
      std::memcpy(sums.data.data() + size_t(f.inputs.height - 1 - y) * row, src + size_t(y) * row,
                  row * sizeof(std::int64_t));
    maps.density.pixels = sums.toFloat(f.threads);
    splat::Workers workers(f.threads);
    out = splat::finish(value, std::move(maps), splat::emptyRange(), workers);
  }
  py::dict r;
  r["density"] = floats(out.density);
  r["field"] = floats(out.field);
  r["min"] = out.range.min;
  r["max"] = out.range.max;
  r["image"] = bytes(out.image);
  r["diffuse"] = bytes(out.diffuse);
  if (value.settings.bumpmap) {
    r["height"] = bytes(out.heightMap);
    r["normal"] = bytes(out.normalMap);
  }
  py::dict times;
  times["blur"] = out.times.blur;
  times["reduction"] = out.times.reduction;
  times["colour mapping"] = out.times.colorMapping;
  times["normal map"] = out.times.normalMap;
  times["lighting"] = out.times.lighting;
  times["total"] = out.times.total;
  r["times"] = times;
  return r;
}

std::string key(std::string s) {
  std::string out;
  for (char c : s) {
    if (std::isalnum(static_cast<unsigned char>(c))) out += char(std::tolower(static_cast<unsigned char>(c)));
    else if (!out.empty() && out.back() != '-') out += '-';
    if (c == '(') break;
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

std::vector<std::vector<int>> presetColors(const std::string &name) {
  std::vector<std::string> names;
  for (const splat::PresetScale &p : splat::presetScales()) {
    names.push_back(key(p.name));
    if (key(p.name) != key(name)) continue;
    std::vector<std::vector<int>> out;
    for (const splat::Rgba8 &c : p.colors) out.push_back({c[0], c[1], c[2], c[3]});
    return out;
  }
  std::string all;
  for (const std::string &n : names) all += (all.empty() ? "" : ", ") + n;
  throw py::value_error("colors: no colour scale named '" + name + "'; scales: " + all);
}

} // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The CPU splatting engine's entry points for graphsplat.";
  m.attr("FIXED_POINT_ONE") = py::int_(std::int64_t(1) << splat::kDefaultFractionBits);
  m.def("edge_density", &edgeDensity, py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"), py::arg("weights"),
        py::arg("widths"), py::arg("frame"));
  m.def("node_density", &nodeDensity, py::arg("x"), py::arg("y"), py::arg("sizes"), py::arg("weights"),
        py::arg("frame"));
  m.def("finish", &finish, py::arg("density"), py::arg("frame"), py::arg("settings"));
  m.def("preset_colors", &presetColors, py::arg("name"));
}
