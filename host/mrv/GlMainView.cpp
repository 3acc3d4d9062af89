#include "mrv/GlMainView.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlMainWidget.h"
#include "mrv/Interactor.h"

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
  for (node n : graph->nodes()) {
    float c[2];
    const double v[2] = {valueOf(x, n), valueOf(y, n)};
    for (int i = 0; i < 2; ++i) {
      const double span = hi[i] - lo[i];
      c[i] = std::isfinite(v[i]) ? float(span > 0 ? (v[i] - lo[i]) / span * extent : extent / 2) : 0.f;
    }
    layout_->setNodeValue(n, Coord(c[0], c[1], 0.f));
  }
  return layout_.get();
}

} // namespace mrv
