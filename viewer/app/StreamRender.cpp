#include "app/StreamRender.h"
#include "app/App.h"
#include "app/CommandLine.h"
#include "app/Dump.h"
#include "app/PanelControls.h"
#include "core/AtomicWrite.h"
#include "core/EdgeStream.h"
#include "core/GraphLoadError.h"

#include "GraphSplattingInteractorConfigWidget.h"
#include "SplattingFrameValue.h"
#include "engine/ArrayGeometry.h"
#include "engine/FloatRange.h"
#include "engine/PostFrame.h"

#include "mrv/BoundingBox.h"
#include "mrv/Camera.h"
#include "mrv/GlScene.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace splat {

namespace {

constexpr std::size_t kChunkRows = 1 << 20;
constexpr int kDefaultWidth = 1280, kDefaultHeight = 800;

QJsonValue finiteOrNull(float v) { return std::isfinite(v) ? QJsonValue(double(v)) : QJsonValue(); }

} // namespace

bool wantsStreamedRender(const CommandLine &o) {
  return !o.graph.isEmpty() && !o.render.isEmpty() && o.nodes.isEmpty() && EdgeStream::recognises(o.graph);
}

int streamRender(const CommandLine &o, std::ostream &err, const std::function<void(const QString &, double)> &progress) {
  auto fail = [&](int code, const QString &message) {
    err << "splat-view: " << message.toStdString() << std::endl;
    return code;
  };
  const QString file = QFileInfo(o.graph).fileName();
  if (o.view == ViewKind::Scatter || o.bundle || !o.exportBends.isEmpty() || o.legend || o.benchFrames > 0 ||
      (!o.interactor.isEmpty() && o.interactor != QLatin1String("GraphSplattingInteractor")))
    return fail(kExitBadInput, QStringLiteral("%1: an edge list with coordinates is streamed through the splatting; "
                                              "--view scatter, --bundle, --export-bends, --legend, --bench and "
                                              "--interactor do not apply to it")
                                   .arg(o.graph));
  // The panel, for --set, --colors and --blocks as a user would set them, and its settings.
  GraphSplattingInteractorConfigWidget panel;
  for (const ControlSetting &s : o.settings)
    if (QString e = setPanelControl(&panel, s.name, s.value); !e.isEmpty()) return fail(kExitBadInput, e);
  if (!o.colors.empty() || o.blocks)
    if (QString e = setPanelColorScale(&panel, o.colors, !o.blocks); !e.isEmpty()) return fail(kExitBadInput, e);
  SplatSettings settings = mrv::readSplatSettings(panel);
  if (!settings.edges) return fail(kExitBadInput, QStringLiteral("%1: an edge list has no nodes to splat").arg(o.graph));
  if (settings.graphColorCondition())
    return fail(kExitBadInput, QStringLiteral("%1: an edge list with coordinates has no edge colours for the "
                                              "graph-colour diffuse sources").arg(o.graph));

  try {
    EdgeStream stream(o.graph);
    if (!o.weight.isEmpty() && !stream.hasWeight())
      return fail(kExitBadInput, QStringLiteral("--weight %1: %2 has no weight column").arg(o.weight, file));
    const bool weighted = !o.weight.isEmpty();

    // First pass: the bounds of the end points a view can frame, which the view is fitted to,
    // and the weights' sums by binary exponent, which bound what the density sums.
    mrv::BoundingBox box;
    EdgeChunk chunk;
    std::uint64_t edges = 0;
    std::vector<double> weightByExponent(2200, 0.0);
    constexpr int kExponentBias = 1100;
    while (stream.next(chunk, kChunkRows)) {
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        if (framableCoordinate(chunk.x0[i]) && framableCoordinate(chunk.y0[i]))
          box.expand(mrv::Coord(float(chunk.x0[i]), float(chunk.y0[i]), 0.f));
        if (framableCoordinate(chunk.x1[i]) && framableCoordinate(chunk.y1[i]))
          box.expand(mrv::Coord(float(chunk.x1[i]), float(chunk.y1[i]), 0.f));
        if (weighted && weightFit(chunk.weight[i]) == WeightFit::Fits && chunk.weight[i] > 0) {
          int e = 0;
          std::frexp(chunk.weight[i], &e);
          weightByExponent[std::size_t(e + kExponentBias)] += chunk.weight[i];
        }
      }
      edges += chunk.size();
      progress(QStringLiteral("%1: reading bounds").arg(file), stream.progress());
    }
    if (!box.isValid())
      return fail(kExitBadInput, QStringLiteral("%1: no edge with end points a view can frame (finite, at most "
                                                "2.1e37 in size)")
                                     .arg(o.graph));
    // Weights whose sums could overflow float are left out; the fixed point holds the sum of
    // those kept (over-estimated by the binary exponent's bucket), however large.
    const double largestWeight = largestSummableWeight(edges);
    int largestExponent = 0;
    std::frexp(largestWeight, &largestExponent);
    double keptWeight = 0;
    for (int e = 0; e <= largestExponent + kExponentBias; ++e) keptWeight += weightByExponent[std::size_t(e)];
    int bits = kDefaultFractionBits;
    if (weighted && keptWeight * kOverlapHeadroom >= 1)
      bits = std::max(-96, std::min(bits, 62 - int(std::ceil(std::log2(keptWeight * kOverlapHeadroom)))));

    const int width = o.size.isValid() ? o.size.width() : kDefaultWidth;
    const int height = o.size.isValid() ? o.size.height() : kDefaultHeight;
    mrv::GlScene scene;
    scene.setViewport(0, 0, width, height);
    mrv::Camera camera(&scene, true);
    camera.fit(box);
    FrameValue value;
    value.settings = settings;
    value.inputs.projection = camera.projectionMatrix();
    value.inputs.modelview = camera.modelviewMatrix();
    value.inputs.viewport = {0, 0, width, height};
    value.inputs.width = width;
    value.inputs.height = height;
    const mrv::Color bg = o.background ? *o.background : mrv::Color(255, 255, 255, 255);
    value.inputs.background = {bg[0], bg[1], bg[2], bg[3]};
    value.inputs.weight = o.weight.toStdString();
    value.inputs.convolutionRadius = std::min(settings.radius, 2048);
    const ViewMapping view = viewMapping(value.inputs, camera.pixelsPerUnit());

    // Second pass: each chunk's edges rasterised into the exact sums.
    stream.rewind();
    FixedImage sums(width, height, 1, bits);
    RasterOptions options;
    options.viewport = value.inputs.viewport;
    DensityElements elements;
    GeometryCounts counts;
    std::size_t rows = 0;
    while (stream.next(chunk, kChunkRows)) {
      EdgeArrays a;
      a.count = chunk.size();
      a.x0 = chunk.x0.data();
      a.y0 = chunk.y0.data();
      a.x1 = chunk.x1.data();
      a.y1 = chunk.y1.data();
      a.weights = weighted ? chunk.weight.data() : nullptr;
      a.largestWeight = largestWeight;
      elements.clear();
      GeometryCounts c = appendEdges(a, 0, a.count, view, elements);
      for (auto &first : c.firstLeftOut)
        for (std::size_t &i : first) i += rows;
      counts += c;
      rows += a.count;
      rasterize(elements, sums, options);
      progress(QStringLiteral("%1: splatting").arg(file), stream.progress());
    }
    // With fewer fraction bits than the default, the bits were chosen from the weights' sum, which
    // bounds each pixel's; the check over every fragment would refuse large frames needlessly.
    if (bits == kDefaultFractionBits && !sums.exact())
      return fail(kExitFailure, QStringLiteral("%1: the weights sum beyond the density's exact range").arg(o.graph));
    // Edges by their number in the file, from 1.
    auto named = [&](const std::vector<std::size_t> &first, std::uint64_t count) {
      std::string list;
      for (std::size_t i : first) list += (list.empty() ? "" : ", ") + std::string("#") + std::to_string(i + 1);
      if (count > first.size()) list += " and " + std::to_string(count - first.size()) + " more";
      return list;
    };
    for (int k = 1; k < 5; ++k)
      if (counts.weightsByFit[k])
        err << "splat-view: " << file.toStdString() << ": " << counts.weightsByFit[k] << " of " << edges
            << " edges left out, their weights being " << weightFitReason(WeightFit(k)) << ": edges "
            << named(counts.firstLeftOut[k], counts.weightsByFit[k]) << std::endl;
    if (counts.skippedPositions)
      err << "splat-view: " << file.toStdString() << ": " << counts.skippedPositions << " of " << edges
          << " edges left out, an end not being finite or both ends the same point" << std::endl;
    if (counts.unprojectable)
      err << "splat-view: " << file.toStdString() << ": " << counts.unprojectable << " of " << edges
          << " edges left out, their positions being " << positionFitReason() << ": edges "
          << named(counts.firstLeftOut[5], counts.unprojectable) << std::endl;
    if (counts.drawn == 0 && (counts.skippedWeights || counts.unprojectable))
      return fail(kExitFailure, QStringLiteral("--render %1: nothing to draw: all %2 edges are left out, their weights "
                                               "or positions not fitting the float pipeline")
                                    .arg(o.render)
                                    .arg(edges));

    DensityMaps maps;
    maps.density = FloatImage(width, height);
    maps.density.pixels = sums.toFloat();
    Workers workers(o.cpuThreads);
    const Frame frame = finish(value, std::move(maps), emptyRange(), workers);
    if (!std::isfinite(frame.range.min) || !std::isfinite(frame.range.max))
      return fail(kExitFailure, QStringLiteral("--render %1: the field left float's range (minimum %2, maximum %3); no "
                                               "picture is written")
                                    .arg(o.render, QString::number(frame.range.min), QString::number(frame.range.max)));

    const QImage picture = opaqueImage(imageOf(frame.image));
    QString why;
    const QByteArray png = encodeImage(picture, o.renderFormat, &why);
    if (png.isEmpty()) return fail(kExitFailure, QStringLiteral("--render %1: %2").arg(o.render, why));
    if (!o.dump.isEmpty()) {
      if (const WriteStatus s = makeFolders(o.dump); !s.ok()) return fail(s.exitCode(), QStringLiteral("--dump ") + s.error);
    }
    AtomicFileSet set;
    set.stage(o.render, png);
    if (!o.dump.isEmpty()) {
      const QDir dir(o.dump);
      stageEngineMap(set, dir.filePath("density.npy"), frame.density);
      stageEngineMap(set, dir.filePath("field.npy"), frame.field);
      auto stagePng = [&](const char *name, const QImage &img) { stageImageFile(set, dir.filePath(name), img); };
      stagePng("colorscale.png", colorScaleImage(settings.colorScale));
      stagePng("diffuse.png", imageOf(frame.diffuse));
      if (settings.bumpmap) {
        stagePng("height.png", imageOf(frame.heightMap));
        stagePng("normal.png", imageOf(frame.normalMap));
      }
      stagePng("frame.png", picture);
      QJsonArray projection, modelview, viewport;
      for (float v : value.inputs.projection) projection.push_back(double(v));
      for (float v : value.inputs.modelview) modelview.push_back(double(v));
      for (int v : value.inputs.viewport) viewport.push_back(v);
      QJsonObject json{{"width", width},
                       {"height", height},
                       {"min", finiteOrNull(frame.range.min)},
                       {"max", finiteOrNull(frame.range.max)},
                       {"background", QJsonArray{bg[0], bg[1], bg[2], bg[3]}},
                       {"radius", value.inputs.convolutionRadius},
                       {"settings", panelSettings(&panel)},
                       {"engine", "cpu"},
                       {"edges", qint64(edges)},
                       {"camera", QJsonObject{{"projection", projection}, {"modelview", modelview}, {"viewport", viewport}}}};
      if (weighted) {
        json.insert("weight", o.weight);
        json.insert("skippedWeights", qint64(counts.skippedWeights));
      }
      set.stage(dir.filePath("frame.json"), QJsonDocument(json).toJson(QJsonDocument::Indented));
    }
    if (!set.commit()) return fail(set.status().exitCode(), set.status().error);
    return kExitOk;
  } catch (const GraphLoadError &e) {
    return fail(kExitBadInput, QString::fromStdString(e.what()));
  }
}

} // namespace splat
