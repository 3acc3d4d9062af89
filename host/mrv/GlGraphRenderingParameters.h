// How a graph composite draws: which elements, and how edge widths follow node sizes.
#pragma once

namespace mrv {

class GlGraphRenderingParameters {
public:
  bool isDisplayNodes() const { return displayNodes_; }
  bool isDisplayEdges() const { return displayEdges_; }
  bool isEdgeSizeInterpolate() const { return edgeSizeInterpolate_; }
  bool getEdgesMaxSizeToNodesSize() const { return edgesMaxSizeToNodesSize_; }
  void setDisplayNodes(bool b) { displayNodes_ = b; }
  void setDisplayEdges(bool b) { displayEdges_ = b; }
  // On: an edge's width at each end is a fraction of that end node's size.
  void setEdgeSizeInterpolate(bool b) { edgeSizeInterpolate_ = b; }
  // On: an edge is never wider than the smaller of its end nodes.
  void setEdgesMaxSizeToNodesSize(bool b) { edgesMaxSizeToNodesSize_ = b; }

  bool operator==(const GlGraphRenderingParameters &o) const {
    return displayNodes_ == o.displayNodes_ && displayEdges_ == o.displayEdges_ &&
           edgeSizeInterpolate_ == o.edgeSizeInterpolate_ && edgesMaxSizeToNodesSize_ == o.edgesMaxSizeToNodesSize_;
  }

private:
  bool displayNodes_ = true;
  bool displayEdges_ = true;
  bool edgeSizeInterpolate_ = false;
  bool edgesMaxSizeToNodesSize_ = true;
};

} // namespace mrv
