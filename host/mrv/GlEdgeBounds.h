// The x and y world bounds of every edge of an input data, kept from frame to frame. A frame's
// level-of-detail selection of the edges then reads 16 bytes an edge in id order, instead of the
// positions (and sizes) of each edge's end nodes at scattered places of the node arrays: past the
// caches those reads cost more than all the rest of the selection.
#pragma once

#include "mrv/GlCPULODCalculator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mrv {

class Graph;
class GlGraphInputData;

class GlEdgeBounds {
public:
  struct Box {
    float minX, minY, maxX, maxY;
  };

  GlEdgeBounds() = default;
  ~GlEdgeBounds();
  GlEdgeBounds(const GlEdgeBounds &) = delete;
  GlEdgeBounds &operator=(const GlEdgeBounds &) = delete;

  // The boxes of the edges of data's graph in id order, the x and y of what GlEdgeBoxes gives.
  // Made again, on up to `threads` threads (0: one a core), when anything they read may have
  // changed since the last call: the graph's elements, data's layout or size property or any
  // value written into either, or the width rules of data's rendering parameters.
  const Box *update(const GlGraphInputData &data, unsigned threads);
  // The edges, in id order, with an end or a bend whose x or y is not finite (the boxes ignore
  // such points), as of the last update().
  const std::vector<unsigned int> &irregularEdges() const { return irregular_; }
  // The union of the boxes of the other edges, as of the last update(); null when there are
  // none or one of them is not a box of ordered numbers (NaN).
  const Box *regularExtent() const { return extentValid_ ? &extent_ : nullptr; }
  // How many times update() made the boxes.
  std::uint64_t builds() const { return builds_; }
  // The memory the boxes take.
  size_t bytes() const { return capacity_ * sizeof(Box); }

private:
  struct Key {
    const Graph *graph = nullptr;
    unsigned int nodes = 0, edges = 0;
    const void *layout = nullptr, *size = nullptr;
    std::uint64_t layoutSerial = 0, layoutWrites = 0, sizeSerial = 0, sizeWrites = 0;
    bool interpolate = false, cap = false;
    bool operator==(const Key &o) const;
  };

  void reserve(size_t edges);

  bool valid_ = false;
  Key key_;
  Box *boxes_ = nullptr;
  size_t capacity_ = 0;
  std::vector<unsigned int> irregular_;
  Box extent_{};
  bool extentValid_ = false;
  std::uint64_t builds_ = 0;
};

// The edges of data's graph to which compute() gives a level of detail of 0 or more under
// camera, in id order, each with that level, into out (its storage reused): what visitEdges and
// compute record for data, with the records of negative level left out, read from data's kept
// edge bounds. On up to `threads` threads (0: one a core).
void selectEdgesOnScreen(const GlGraphInputData &data, const Camera &camera, const Vector4i &viewport,
                         unsigned threads, std::vector<EntityLOD> &out);

} // namespace mrv
