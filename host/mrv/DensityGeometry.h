// Graph elements as window-coordinate primitives for the CPU density engine: the very shapes the
// GL drawers draw (ElementGeometry.h), projected as GL projects their vertices, each primitive
// with the colour times weight its fragments carry.
#pragma once

#include "mrv/ElementGeometry.h"
#include "mrv/Graph.h"

#include "engine/DensityRaster.h"
#include "engine/ShadedRaster.h"

#include <vector>

namespace mrv {

// The camera's projection, model-view and viewport as initGl loads them.
splat::WindowTransform windowTransform(const Camera &camera);

class DensityGeometry {
public:
  // `out.channels` says what each primitive carries: 1, the red channel (a density, the
  // elements drawn white); 4, the RGBA colour (colour sums).
  DensityGeometry(const Camera &camera, splat::DensityElements &out);
  DensityGeometry(const Camera &camera, const splat::WindowTransform &toWindow, splat::DensityElements &out);

  // Appends the element as GlNode::draw / GlEdge::draw would draw it with `data` (its layout,
  // sizes, colours and weight); false when its weight leaves it out.
  bool addNode(const GlGraphInputData *data, node n);
  bool addEdge(const GlGraphInputData *data, edge e);
  // False once an element had a shape the engine does not draw: an edge with the even cross
  // profile (GlGraphRenderingParameters::setEvenEdgeDensity), whose colour varies across it. Such
  // frames are the GL pass's.
  bool complete() const { return !unsupported_; }
  // Where edges with the even cross profile go, as shaded triangles of the same channels; without
  // it they make the geometry incomplete.
  void setShadedOutput(splat::ShadedTriangles *shaded) { shaded_ = shaded; }

private:
  struct Sink;
  splat::WindowTransform toWindow_;
  splat::DensityElements &out_;
  ScreenMap map_; // the drawers' screen map, computed once
  bool unsupported_ = false;
  splat::ShadedTriangles *shaded_ = nullptr;
};

// Elements in window coordinates in parts, one a thread, for splat::rasterize(parts, ...): the
// parts together hold the elements' primitives in another order, which a sum does not see.
struct DensityParts {
  std::vector<splat::DensityElements> parts;
  // Set by the caller: edges with the even cross profile go to `shaded`, one list a part (part
  // t's shaded triangles come from the same elements as parts[t]), and leave the parts complete.
  bool takeShaded = false;
  std::vector<splat::ShadedTriangles> shaded;
  std::size_t skipped = 0; // elements left out by their weight
  bool complete = true;    // as DensityGeometry::complete
  std::vector<const splat::DensityElements *> pointers() const;
  std::vector<const splat::ShadedTriangles *> shadedPointers() const; // empty without takeShaded

  // Scratch memory kept from frame to frame, from 2 MB on on huge pages where the system grants
  // them: the frame's node positions, which the edges read at scattered places.
  class Scratch {
  public:
    Scratch() = default;
    ~Scratch();
    Scratch(Scratch &&o) noexcept;
    Scratch &operator=(Scratch &&o) noexcept;
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    // At least `bytes` bytes, aligned to 64; what they held before is lost.
    void *get(std::size_t bytes);

  private:
    void *data_ = nullptr;
    std::size_t bytes_ = 0;
  };
  Scratch nodeTable;
};

// Fills `out` with the nodes or edges of `ids`, as DensityGeometry adds them, on `threads`
// threads (0: all). The parts' memory is reused: keep `out` from frame to frame.
void collectNodes(const Camera &camera, const GlGraphInputData *data, const std::vector<unsigned> &ids,
                  unsigned channels, DensityParts &out, unsigned threads = 0);
void collectEdges(const Camera &camera, const GlGraphInputData *data, const std::vector<unsigned> &ids,
                  unsigned channels, DensityParts &out, unsigned threads = 0);
// The same on threads kept by the caller.
void collectNodes(const Camera &camera, const GlGraphInputData *data, const std::vector<unsigned> &ids,
                  unsigned channels, DensityParts &out, splat::Workers &workers);
void collectEdges(const Camera &camera, const GlGraphInputData *data, const std::vector<unsigned> &ids,
                  unsigned channels, DensityParts &out, splat::Workers &workers);

} // namespace mrv
