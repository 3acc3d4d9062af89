#include "app/SizeBudget.h"

#include <algorithm>

#include <unistd.h>

namespace splat {

namespace {

qint64 reductionSide(qint64 w, qint64 h) {
  qint64 s = 1;
  while (s < std::max(w, h)) s *= 2;
  return s;
}

} // namespace

quint64 splattingTargetBytes(qint64 w, qint64 h) {
  if (w <= 0 || h <= 0) return 0;
  // The sizes a caller passes were kept under 2^20 a side, so none of this can overflow.
  const quint64 pixels = quint64(w) * quint64(h);
  const quint64 side = quint64(reductionSide(w, h));
  constexpr quint64 kFloatMap = 16, kByteMap = 4, kDepthStencil = 4;
  return pixels * (4 * kFloatMap + 6 * kByteMap + kDepthStencil) + 2 * side * side * kFloatMap;
}

quint64 defaultMemoryBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return quint64(pages) * quint64(pageSize) / 4;
}

QString formatBytes(quint64 bytes) {
  const double mib = double(bytes) / (1024.0 * 1024.0);
  if (mib >= 1024.0) return QStringLiteral("%1 GiB").arg(mib / 1024.0, 0, 'f', 1);
  return QStringLiteral("%1 MiB").arg(mib, 0, 'f', mib < 10 ? 1 : 0);
}

QString checkViewSize(qint64 w, qint64 h, quint64 budget, const GlSizeLimits &gl) {
  const QString size = QStringLiteral("--size %1x%2").arg(w).arg(h);
  const int maxW = std::min(gl.maxViewportWidth, gl.maxTexture), maxH = std::min(gl.maxViewportHeight, gl.maxTexture);
  if (maxW > 0 && maxH > 0 && (w > maxW || h > maxH))
    return QStringLiteral("%1: larger than this OpenGL implementation allows (%2x%3)").arg(size).arg(maxW).arg(maxH);
  if (gl.maxRenderbuffer > 0 && (w > gl.maxRenderbuffer || h > gl.maxRenderbuffer))
    return QStringLiteral("%1: larger than this OpenGL implementation allows for a depth-stencil buffer (%2x%2)")
        .arg(size)
        .arg(gl.maxRenderbuffer);
  const qint64 side = reductionSide(w, h);
  if (gl.maxTexture > 0 && side > gl.maxTexture)
    return QStringLiteral("%1: the splatting's %2x%2 reduction square is larger than this OpenGL implementation "
                          "allows (%3x%3)")
        .arg(size)
        .arg(side)
        .arg(gl.maxTexture);
  if (gl.textureFits) {
    constexpr quint64 kFloatTexel = 16, kByteTexel = 4;
    const struct {
      qint64 w, h;
      bool floatFormat;
      const char *what;
    } textures[] = {{side, side, true, "its reduction square"}, {w, h, true, "each float map"}, {w, h, false, "each byte map"}};
    for (const auto &t : textures)
      if (!gl.textureFits(t.w, t.h, t.floatFormat))
        return QStringLiteral("%1: a %2x%3 %4 texture of the splatting (%5, %6) is more than this OpenGL "
                              "implementation can make")
            .arg(size)
            .arg(t.w)
            .arg(t.h)
            .arg(t.floatFormat ? QLatin1String("RGBA float") : QLatin1String("RGBA byte"))
            .arg(formatBytes(quint64(t.w) * quint64(t.h) * (t.floatFormat ? kFloatTexel : kByteTexel)))
            .arg(QLatin1String(t.what));
  }
  const quint64 bytes = splattingTargetBytes(w, h);
  if (budget > 0 && bytes > budget)
    return QStringLiteral("%1: the splatting's render targets would take %2 (its %3x%3 reduction square included), "
                          "more than the budget of %4 (--memory-budget; default a quarter of physical memory)")
        .arg(size, formatBytes(bytes))
        .arg(side)
        .arg(formatBytes(budget));
  return {};
}

} // namespace splat
