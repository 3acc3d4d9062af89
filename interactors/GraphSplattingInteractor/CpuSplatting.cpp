#include "CpuSplatting.h"

#include "engine/FloatRange.h"
#include "DensitySelection.h"

#include "mrv/Camera.h"
#include "mrv/DensityGeometry.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/Graph.h"
#include "mrv/Property.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mrv {

namespace {

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The data's weight property for the duration of a pass, as the GL density pass sets it.
class WeightScope {
public:
  WeightScope(GlGraphInputData &data, const DoubleProperty *weight) : data_(data), previous_(data.getElementWeight()) {
    data_.setElementWeight(weight);
  }
  ~WeightScope() { data_.setElementWeight(previous_); }

private:
  GlGraphInputData &data_;
  const DoubleProperty *previous_;
};

// The scene's input data with the edges widened as the edge colour pass widens them, for as
// long as it lives; the view's own sizes come back at the end.
class WidenedEdges {
public:
  WidenedEdges(GlGraphInputData &data, SizeProperty &viewSize, const splat::SplatSettings &s)
      : data_(data), previous_(data.getElementSize()), widened_(const_cast<Graph *>(data.getGraph()), "") {
    const float radiusFactor = static_cast<float>(s.radius) / 5.f;
    const float sigmaFactor = s.sigma / 3.f;
    widened_.copyFrom(viewSize);
    for (edge e : data.getGraph()->edges()) {
      Size size = viewSize.getEdgeValue(e);
      for (unsigned i = 0; i < 3; ++i) size[i] = size[i] * radiusFactor * sigmaFactor * 20.f;
      widened_.setEdgeValue(e, size);
    }
    data_.setElementSize(&widened_);
  }
  ~WidenedEdges() { data_.setElementSize(previous_); }

private:
  GlGraphInputData &data_;
  SizeProperty *previous_;
  SizeProperty widened_;
};

} // namespace

splat::DensityMaps cpuDensityMaps(const splat::FrameValue &value, Camera &camera, GlGraphComposite &composite,
                                  GlGraphInputData &splattingData, splat::Workers &workers, CpuDensityStats *stats,
                                  CpuDensityWorkspace *workspace) {
  CpuDensityStats local;
  CpuDensityStats &st = stats ? *stats : local;
  st = CpuDensityStats();
  const int w = value.inputs.width, h = value.inputs.height;
  splat::DensityMaps maps;
  maps.density = splat::FloatImage(w, h, 0.f);
  const Graph *graph = splattingData.getGraph();
  if (!graph || w <= 0 || h <= 0) return maps;
  const bool edges = value.settings.edges;

  auto t = std::chrono::steady_clock::now();
  const DensitySelection selection = selectDensityElements(value, camera, composite, splattingData, workers.threads());
  st.selectionMs = msSince(t);
  st.skippedWeights = selection.skippedWeights;
  if (selection.weight) st.weight = value.inputs.weight;

  splat::RasterOptions options;
  options.workers = &workers;
  options.viewport = value.inputs.viewport;

  // The fixed point's fraction bits: the default unless the selection's weights could sum past
  // int64 in a pixel (splat::kOverlapHeadroom covers an element adding to a pixel more than
  // once); then fewer, so that the CPU engine sums any weights the float GL pass sums.
  int bits = splat::kDefaultFractionBits;
  if (selection.weight) {
    double total = 0;
    for (const SelectedElement &el : selection.elements)
      total += edges ? selection.weight->getEdgeValue(edge(el.id)) : selection.weight->getNodeValue(node(el.id));
    total *= splat::kOverlapHeadroom;
    if (total >= 1) bits = std::min(bits, 62 - static_cast<int>(std::ceil(std::log2(total))));
  }

  t = std::chrono::steady_clock::now();
  CpuDensityWorkspace local_ws;
  CpuDensityWorkspace &ws = workspace ? *workspace : local_ws;
  std::vector<unsigned> ids;
  ids.reserve(selection.elements.size());
  for (const SelectedElement &el : selection.elements)
    if (el.lod >= 0.f) ids.push_back(el.id);
  {
    const SplattedKindParameters kind(composite, splattingData, edges);
    const WeightScope weighted(splattingData, selection.weight);
    // On threads, into parts kept between frames; edges with the even profile as shaded
    // triangles beside them.
    ws.parts.takeShaded = true;
    if (edges) collectEdges(camera, &splattingData, ids, 1, ws.parts, workers);
    else collectNodes(camera, &splattingData, ids, 1, ws.parts, workers);
  }
  st.elements = ids.size();
  st.geometryMs = msSince(t);

  t = std::chrono::steady_clock::now();
  if (ws.sums.width != w || ws.sums.height != h || ws.sums.channels != 1 || ws.sums.fractionBits != bits)
    ws.sums = splat::FixedImage(w, h, 1, bits);
  const std::vector<const splat::ShadedTriangles *> shaded = ws.parts.shadedPointers();
  std::size_t shadedCount = 0, plainCount = 0;
  for (const splat::ShadedTriangles *s : shaded) shadedCount += s->count();
  for (const splat::DensityElements &p : ws.parts.parts) plainCount += p.triangleCount() + p.lineCount() + p.pointCount();
  // Cleared, drawn and converted band by band.
  if (shadedCount == 0) {
    st.fragments = ws.rasterizer.draw(ws.parts.pointers(), ws.sums, maps.density.pixels, options).fragments;
  } else if (plainCount == 0) {
    st.fragments = ws.shadedRasterizer.draw(shaded, ws.sums, maps.density.pixels, true, options).fragments;
  } else {
    ws.sums.clear();
    st.fragments = ws.rasterizer.rasterize(ws.parts.pointers(), ws.sums, options).fragments;
    st.fragments += ws.shadedRasterizer.draw(shaded, ws.sums, maps.density.pixels, false, options).fragments;
  }

  if (value.settings.graphColorCondition()) {
    // The same edges again in the view's own colours, much wider; with mean colours weighed as
    // the density weighs them.
    const bool mean = value.settings.diffuseSource == splat::DiffuseSource::MeanGraphColors;
    GlGraphInputData &viewData = *composite.getInputData();
    {
      SplattedKindParameters kind(composite, splattingData, true);
      kind.parameters().setEdgeSizeInterpolate(false);
      kind.parameters().setEdgesMaxSizeToNodesSize(false);
      kind.apply();
      const WidenedEdges widened(viewData, *splattingData.getElementSize(), value.settings);
      const WeightScope weighted(viewData, mean ? selection.weight : nullptr);
      // Mean colours: the density's own edges, weighed alike. Graph colours: the visible edges, but
      // for those the view cannot project.
      DensitySelection placed;
      if (!mean) {
        placed = withSummableWeights(selectVisibleElements(value, camera, composite, splattingData, workers.threads()),
                                     nullptr, true);
        withProjectablePositions(placed, splattingData, camera);
      }
      std::vector<unsigned> colorIds;
      colorIds.reserve((mean ? selection.elements : placed.elements).size());
      for (const SelectedElement &el : mean ? selection.elements : placed.elements)
        if (el.lod >= 0.f) colorIds.push_back(el.id);
      // In parts that keep the edges' order, for the colours painted one over the other.
      ws.colorParts.takeShaded = true;
      collectEdges(camera, &viewData, colorIds, 4, ws.colorParts, workers);
    }
    if (mean) {
      // Colours weighed as the density: its fraction bits hold their sums too.
      splat::RasterOptions sumOptions = options;
      sumOptions.fractionBits = bits;
      ws.colorPainter.sum(ws.colorParts.pointers(), ws.colorParts.shadedPointers(), w, h, sumOptions, ws.colorSums);
      maps.colorSum = splat::Rgba32fImage(w, h);
      const std::vector<float> &sum = ws.colorSums;
      workers.forRanges(static_cast<int>(maps.colorSum.pixels.size()), 1 << 16, [&](int b, int e, unsigned) {
        for (int i = b; i < e; ++i)
          for (unsigned k = 0; k < 4; ++k) maps.colorSum.pixels[size_t(i)][k] = sum[size_t(i) * 4 + k];
      });
    } else {
      maps.edgeColors = ws.colorPainter.paint(ws.colorParts.pointers(), ws.colorParts.shadedPointers(), w, h, options);
    }
  }
  st.rasterMs = msSince(t);
  return maps;
}

CpuSplatting::CpuSplatting(unsigned threads)
    : workers_(std::make_unique<splat::Workers>(threads)) {}

CpuSplatting::~CpuSplatting() = default;

unsigned CpuSplatting::threads() const { return workers_->threads(); }

unsigned CpuSplatting::requestedThreads() const { return workers_->requested(); }

void CpuSplatting::setThreads(unsigned threads) {
  if (splat::resolveThreads(threads) == workers_->requested()) return;
  workers_.reset(); // its threads end before the new ones start
  workers_ = std::make_unique<splat::Workers>(threads);
  resetRange();
}

void CpuSplatting::resetRange() { keptRange_ = splat::emptyRange(); }

const splat::Frame &CpuSplatting::draw(const splat::FrameValue &value, Camera &camera, GlGraphComposite &composite,
                                       GlGraphInputData &splattingData, const splat::Rgba8Image *keptImage) {
  if (hasPrevious_ && splat::rangeResets(previous_, value)) keptRange_ = splat::emptyRange();
  splat::DensityMaps maps = cpuDensityMaps(value, camera, composite, splattingData, *workers_, &stats_, &workspace_);
  splat::finish(value, std::move(maps), keptRange_, *workers_, keptImage, frame_);
  keptRange_ = frame_.keptRange;
  previous_ = value;
  hasPrevious_ = hasFrame_ = true;
  return frame_;
}

} // namespace mrv
