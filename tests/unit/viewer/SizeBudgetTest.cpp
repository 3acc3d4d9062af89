// --size refused up front when the splatting's render targets would not fit the memory budget
// or the OpenGL limits, the figures stated.
#include "app/SizeBudget.h"

#include <gtest/gtest.h>

namespace {

constexpr quint64 kMiB = quint64(1) << 20;

TEST(SizeBudget, TheReductionSquareIsCountedAtTheNextPowerOfTwo) {
  // One pixel more on the longer side doubles the square's side: its two float textures grow
  // from 2 x 1024^2 to 2 x 2048^2 texels of 16 bytes.
  const quint64 below = splat::splattingTargetBytes(1024, 1), above = splat::splattingTargetBytes(1025, 1);
  EXPECT_GE(above - below, 2 * (2048ull * 2048 - 1024ull * 1024) * 16);
  // A thin view costs its square: 8192x1 over 2 GiB.
  EXPECT_GE(splat::splattingTargetBytes(8192, 1), 2ull * 8192 * 8192 * 16);
  // Per pixel: at least the four float maps.
  EXPECT_GE(splat::splattingTargetBytes(1024, 1024) - splat::splattingTargetBytes(1024, 1), 1023ull * 1024 * 64);
  EXPECT_EQ(splat::splattingTargetBytes(0, 5), 0u);
}

TEST(SizeBudget, SizesPastTheBudgetOrTheLimitsAreRefusedWithTheFigures) {
  // A driver that makes no texture over 1 GiB (as llvmpipe), and one whose depth-stencil
  // buffers stop at 8192.
  const auto upToOneGiB = [](qint64 w, qint64 h, bool floatFormat) {
    return quint64(w) * quint64(h) * (floatFormat ? 16 : 4) <= (quint64(1) << 30);
  };
  const splat::GlSizeLimits gl{16384, 16384, 16384, 0, {}}, oddTexture{10000, 16384, 16384, 0, {}},
      byteLimited{16384, 16384, 16384, 16384, upToOneGiB}, buffers{16384, 16384, 16384, 8192, {}};
  const struct {
    qint64 w, h;
    quint64 budget;
    splat::GlSizeLimits limits;
    const char *message; // nullptr: accepted
  } rows[] = {
      {800, 600, 1024 * kMiB, gl, nullptr},
      {8192, 1, 1024 * kMiB, gl, "8192x8192 reduction square included), more than the budget of 1.0 GiB"},
      {4096, 4096, 512 * kMiB, gl, "would take 1.9 GiB"},
      {16384, 16384, 0, gl, nullptr},
      {16385, 10, 0, gl, "larger than this OpenGL implementation allows (16384x16384)"},
      {10001, 10, 0, oddTexture, "x10: larger than this OpenGL implementation allows (10000x10000)"},
      {9000, 10, 0, splat::GlSizeLimits{10000, 8192, 16384, 0, {}}, "(8192x10000)"},
      {8192, 8192, 0, byteLimited, nullptr},
      {8193, 10, 0, byteLimited,
       "a 16384x16384 RGBA float texture of the splatting (4.0 GiB, its reduction square) is more than this OpenGL "
       "implementation can make"},
      {8192, 8193, 0, byteLimited, "(4.0 GiB, its reduction square)"},
      {8192, 10, 0, buffers, nullptr},
      {8193, 10, 0, buffers, "larger than this OpenGL implementation allows for a depth-stencil buffer (8192x8192)"},
      {9000, 10, 0, oddTexture, "16384x16384 reduction square is larger than this OpenGL implementation allows (10000x10000)"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::Message() << row.w << "x" << row.h);
    const QString e = splat::checkViewSize(row.w, row.h, row.budget, row.limits);
    if (!row.message) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      continue;
    }
    EXPECT_TRUE(e.startsWith(QStringLiteral("--size %1x%2: ").arg(row.w).arg(row.h))) << e.toStdString();
    EXPECT_TRUE(e.contains(row.message)) << e.toStdString();
  }
  EXPECT_GT(splat::defaultMemoryBudget(), 0u);
}

} // namespace
