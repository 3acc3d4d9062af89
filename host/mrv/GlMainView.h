// The node-link diagram view and the 2D scatter plot view, both drawn by a GlMainWidget.
#pragma once

#include "mrv/PlotAxes.h"
#include "mrv/View.h"

#include <memory>
#include <string>

namespace mrv {

class GlGraphComposite;
class LayoutProperty;

class GlMainView : public View {
  Q_OBJECT
public:
  explicit GlMainView(QWidget *parent = nullptr);
  ~GlMainView() override;

  std::string name() const override { return "Node Link Diagram view"; }
  QWidget *widget() override;
  GlMainWidget *getGlMainWidget() const { return widget_; }

  // Shows the graph with its "viewLayout", "viewSize" and "viewColor" properties and fits it.
  void setGraph(Graph *graph) override;
  void draw() override;
  // Fits the graph in the view.
  virtual void centerView();

protected:
  // The layout the view places the nodes with.
  virtual LayoutProperty *layoutFor(Graph *graph);

private:
  GlMainWidget *widget_ = nullptr;
  std::unique_ptr<GlGraphComposite> composite_;
};

// Places the nodes by two numeric node properties (DoubleProperty, or "degree").
class ScatterPlot2DView : public GlMainView {
  Q_OBJECT
public:
  explicit ScatterPlot2DView(QWidget *parent = nullptr);
  ~ScatterPlot2DView() override;

  std::string name() const override { return "Scatter Plot 2D view"; }

  // Empty names pick defaults: the first two numeric node properties, or degree and the first.
  void setAxes(const std::string &xProperty, const std::string &yProperty);
  const std::string &xAxis() const { return x_; }
  const std::string &yAxis() const { return y_; }
  // Numeric properties with node values the graph offers as axes, "degree" first.
  static std::vector<std::string> axisCandidates(Graph *graph);

  // Fits the plot leaving room for the axes at the left and bottom.
  void centerView() override;
  // The axes as the current camera shows them: tick values within the data's range at the pixels
  // where nodes of those values are drawn.
  PlotAxis axis(int which) const;
  void drawOverlay() override;

  // Nodes without a finite value on an axis are placed on a lane this fraction of the plot's
  // extent below (for y) or left of (for x) the axis's smallest value, labelled "no value".
  static constexpr double kNoValueLane = -0.06;
  // The axis lines run this fraction of the extent outside the range, beyond that lane.
  static constexpr double kAxisLine = -0.1;

protected:
  LayoutProperty *layoutFor(Graph *graph) override;

private:
  struct Scale {
    double lo = 0, hi = 0; // the finite values' range (lo > hi: none)
    bool missing = false;  // some node has no finite value
  };
  std::string x_, y_;
  Scale scale_[2];
  double extent_ = 100.0; // layout units the range spans
  std::unique_ptr<LayoutProperty> layout_;
};

} // namespace mrv
