// How a graph composite draws: which elements, and how edge widths follow node sizes.
#pragma once

namespace mrv {

class GlGraphRenderingParameters {
public:
  bool isDisplayNodes() const { return displayNodes_; }
  bool isDisplayEdges() const { return displayEdges_; }
  bool isEdgeSizeInterpolate() const { return edgeSizeInterpolate_; }
  bool getEdgesMaxSizeToNodesSize() const { return edgesMaxSizeToNodesSize_; }
  bool isEvenEdgeDensity() const { return evenEdgeDensity_; }
  void setDisplayNodes(bool b) { displayNodes_ = b; }
  void setDisplayEdges(bool b) { displayEdges_ = b; }
  // On: an edge's width at each end is a fraction of that end node's size.
  void setEdgeSizeInterpolate(bool b) { edgeSizeInterpolate_ = b; }
  // On: an edge is never wider than the smaller of its end nodes.
  void setEdgesMaxSizeToNodesSize(bool b) { edgesMaxSizeToNodesSize_ = b; }
  // On: drawn additively, every edge adds the same amount along its whole length, whatever its
  // slope. An edge of width w pixels (at least 1) is drawn with the cross profile of its w-pixel
  // band seen through a 2-pixel window: at distance d from its centre line it adds
  // |[d - 1, d + 1] ∩ [-w/2, w/2]| / 2 of its colour, so that its sum across is w, as a band's,
  // and the pixel rows it covers no longer alternate between two counts. Off: each element
  // covers a pixel or does not. The composite's own drawing ignores it.
  void setEvenEdgeDensity(bool b) { evenEdgeDensity_ = b; }

  bool operator==(const GlGraphRenderingParameters &o) const {
    return displayNodes_ == o.displayNodes_ && displayEdges_ == o.displayEdges_ &&
           edgeSizeInterpolate_ == o.edgeSizeInterpolate_ && edgesMaxSizeToNodesSize_ == o.edgesMaxSizeToNodesSize_ &&
           evenEdgeDensity_ == o.evenEdgeDensity_;
  }

private:
  bool displayNodes_ = true;
  bool displayEdges_ = true;
  bool edgeSizeInterpolate_ = false;
  bool edgesMaxSizeToNodesSize_ = true;
  bool evenEdgeDensity_ = false;
};

} // namespace mrv
