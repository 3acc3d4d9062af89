#include "mrv/GlMainView.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlMainWidget.h"
#include "mrv/Interactor.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mrv {

GlMainView::GlMainView(QWidget *parent) : widget_(new GlMainWidget(parent, this)) {}

GlMainView::~GlMainView() {
  // The interactor draws through the widget: detach it before the widget goes.
  if (interactor()) setInteractor(nullptr);
  widget_->getScene()->setGlGraphComposite(nullptr);
  if (!widget_->parent()) delete widget_;
}

QWidget *GlMainView::widget() { return widget_; }

LayoutProperty *GlMainView::layoutFor(Graph *graph) { return graph->getProperty<LayoutProperty>("viewLayout"); }

void GlMainView::setGraph(Graph *graph) {
  widget_->getScene()->setGlGraphComposite(nullptr);
  composite_.reset();
  graph_ = graph;
  if (graph) {
    composite_ = std::make_unique<GlGraphComposite>(graph, layoutFor(graph));
    widget_->getScene()->setGlGraphComposite(composite_.get());
    centerView();
  }
  // Components keep the graph and input data of the last view change: tell them.
  if (interactor()) interactor()->setView(this);
  Q_EMIT graphSet();
}

void GlMainView::centerView() {
  GlScene *scene = widget_->getScene();
  scene->setViewport(0, 0, widget_->widthInPixels(), widget_->heightInPixels());
  scene->centerScene();
}

void GlMainView::draw() { widget_->draw(true); }

ScatterPlot2DView::ScatterPlot2DView(QWidget *parent) : GlMainView(parent) {}
ScatterPlot2DView::~ScatterPlot2DView() {
  if (interactor()) setInteractor(nullptr);
}

std::vector<std::string> ScatterPlot2DView::axisCandidates(Graph *graph) {
  std::vector<std::string> names{"degree"};
  if (!graph) return names;
  for (const std::string &n : graph->getPropertyNames())
    if (auto *p = dynamic_cast<DoubleProperty *>(graph->getProperty(n)); p && p->hasNodeValues()) names.push_back(n);
  return names;
}

void ScatterPlot2DView::setAxes(const std::string &xProperty, const std::string &yProperty) {
  x_ = xProperty;
  y_ = yProperty;
  if (graph_) setGraph(graph_);
}

LayoutProperty *ScatterPlot2DView::layoutFor(Graph *graph) {
  const std::vector<std::string> candidates = axisCandidates(graph);
  // Defaults: the first two numeric properties, or degree and the only one.
  std::string x = x_, y = y_;
  if (x.empty()) x = candidates.size() > 2 ? candidates[1] : candidates[0];
  if (y.empty()) y = candidates.size() > 2 ? candidates[2] : (candidates.size() > 1 ? candidates[1] : candidates[0]);
  x_ = x;
  y_ = y;

  std::vector<unsigned int> degree;
  if (x == "degree" || y == "degree") {
    degree.assign(graph->numberOfNodes(), 0);
    for (edge e : graph->edges()) {
      ++degree[graph->source(e).id];
      ++degree[graph->target(e).id];
    }
  }
  auto valueOf = [&](const std::string &name, node n) -> double {
    if (name == "degree") return degree[n.id];
    auto *p = dynamic_cast<DoubleProperty *>(graph->getProperty(name));
    return p ? p->getNodeValue(n) : 0.0;
  };

  // Axes are scaled to the extent of the graph's own layout so that its node sizes still fit.
  BoundingBox own;
  LayoutProperty *viewLayout = graph->getProperty<LayoutProperty>("viewLayout");
  for (node n : graph->nodes()) own.expand(viewLayout->getNodeValue(n));
  double extent = own.isValid() ? std::max(own.width(), own.height()) : 0.0;
  if (!(extent > 0) || !std::isfinite(extent)) extent = 100.0;

  double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  double hi[2] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
  for (node n : graph->nodes()) {
    const double v[2] = {valueOf(x, n), valueOf(y, n)};
    for (int i = 0; i < 2; ++i)
      if (std::isfinite(v[i])) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
  }
  layout_ = std::make_unique<LayoutProperty>(graph, "");
  extent_ = extent;
  for (int i = 0; i < 2; ++i) scale_[i] = Scale{lo[i], hi[i], false};
  for (node n : graph->nodes()) {
    float c[2];
    const double v[2] = {valueOf(x, n), valueOf(y, n)};
    for (int i = 0; i < 2; ++i) {
      const double span = hi[i] - lo[i];
      if (!std::isfinite(v[i])) scale_[i].missing = true;
      c[i] = std::isfinite(v[i]) ? float(span > 0 ? (v[i] - lo[i]) / span * extent : extent / 2)
                                 : float(kNoValueLane * extent);
    }
    layout_->setNodeValue(n, Coord(c[0], c[1], 0.f));
  }
  return layout_.get();
}

void ScatterPlot2DView::centerView() {
  GlMainWidget *w = getGlMainWidget();
  GlScene *scene = w->getScene();
  scene->setViewport(0, 0, w->widthInPixels(), w->heightInPixels());
  BoundingBox box = scene->getBoundingBox();
  if (!box.isValid()) {
    scene->centerScene();
    return;
  }
  // The axis lines belong to the plot: keep them in the picture.
  box.expand(Coord(float(kAxisLine * extent_), float(kAxisLine * extent_), 0.f));
  const qreal dpr = w->devicePixelRatioF();
  scene->getLayer("Main")->getCamera().fitWithMargins(box, qRound(84 * dpr), qRound(52 * dpr), qRound(20 * dpr),
                                                      qRound(14 * dpr));
}

PlotAxis ScatterPlot2DView::axis(int which) const {
  PlotAxis a;
  a.name = QString::fromStdString(which == 0 ? x_ : y_);
  GlMainWidget *w = getGlMainWidget();
  if (!graph_ || !w) return a;
  const Camera &camera = w->getScene()->getLayer("Main")->getCamera();
  const int height = w->heightInPixels(), width = w->widthInPixels();
  // Pixel along the axis of a layout coordinate: columns from the left, rows from the top.
  auto pixelOf = [&](double layout) {
    const Coord p = camera.worldTo2DViewport(which == 0 ? Coord(float(layout), 0.f, 0.f) : Coord(0.f, float(layout), 0.f));
    return which == 0 ? p.x : float(height) - p.y;
  };
  const Scale &s = scale_[which];
  const double span = s.hi - s.lo;
  const std::vector<double> values = s.lo <= s.hi ? niceTicks(s.lo, s.hi, which == 0 ? 8 : 7) : std::vector<double>{};
  const double step = values.size() > 1 ? values[1] - values[0] : 0;
  for (double v : values) {
    const double layout = span > 0 ? (v - s.lo) / span * extent_ : extent_ / 2;
    a.ticks.push_back(AxisTick{v, tickLabel(v, step), pixelOf(layout)});
  }
  a.hasNoValueLane = s.missing;
  a.noValuePixel = pixelOf(kNoValueLane * extent_);
  // The line runs outside the range (beyond the lane) but stays inside the view when zoomed in.
  const Coord corner = camera.worldTo2DViewport(Coord(float(kAxisLine * extent_), float(kAxisLine * extent_), 0.f));
  a.line = which == 0 ? std::clamp(float(height) - corner.y, 0.f, float(height - 1)) : std::clamp(corner.x, 0.f, float(width - 1));
  return a;
}

void ScatterPlot2DView::drawOverlay() {
  GlMainWidget *w = getGlMainWidget();
  if (!graph_ || !w) return;
  const int width = w->widthInPixels(), height = w->heightInPixels();
  if (width < 1 || height < 1) return;
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    QFont font = w->font();
    font.setPixelSize(qRound(12 * w->devicePixelRatioF()));
    painter.setFont(font);
    paintPlotAxes(painter, image.size(), axis(0), axis(1));
  }
  // The texture lives for this call only.
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glPushAttrib(GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
  glPopClientAttrib();
  glPopAttrib();
  glViewport(0, 0, width, height);
  drawTextureOverViewport(texture, true, true);
  glDeleteTextures(1, &texture);
}

} // namespace mrv
