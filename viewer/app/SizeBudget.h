// How much memory a view size costs the splatting before anything is drawn, so that a size
// that cannot be served is refused up front instead of drawing a wrong picture.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace splat {

// Bytes of the splatting's render targets at w x h: four RGBA float maps, six RGBA byte maps, a
// depth-stencil buffer, and the two float textures of the min/max reduction, a square whose
// side is the next power of two of the longer side.
quint64 splattingTargetBytes(qint64 w, qint64 h);

// A quarter of physical memory (0 when unknown).
quint64 defaultMemoryBudget();

struct GlSizeLimits {
  int maxTexture = 0, maxViewportWidth = 0, maxViewportHeight = 0, maxRenderbuffer = 0; // 0: unknown
  // Whether the implementation can make one 2D texture of that size, RGBA float or RGBA bytes
  // (a proxy texture's answer: it also knows limits on a texture's bytes); unset: not asked.
  std::function<bool(qint64 w, qint64 h, bool floatFormat)> textureFits;
};

// An error naming the limit the size passes, with the figures; empty when it fits. budget 0:
// no memory check.
QString checkViewSize(qint64 w, qint64 h, quint64 budget, const GlSizeLimits &gl);

// "1.5 GiB", "640 MiB".
QString formatBytes(quint64 bytes);

} // namespace splat
