// The Gaussian kernel and the generated convolution program text: no GL context needed.
#include "GraphSplattingShaders.h"

#include "support/CpuReference.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

struct KernelDeleter {
  void operator()(float *p) const { delete[] p; }
};
using Kernel = std::unique_ptr<float[], KernelDeleter>;

Kernel kernel(int radius, float sigma) { return Kernel(mrv::generateGaussianKernel(radius, sigma)); }

TEST(RendererKernel, RadiusOneSigmaOneGivesTheKnownWeights) {
  Kernel k = kernel(1, 1.f);
  ASSERT_TRUE(k);
  // The expected values are given to three decimals.
  EXPECT_NEAR(k[0], 0.274, 5e-4);
  EXPECT_NEAR(k[1], 0.452, 5e-4);
  EXPECT_NEAR(k[2], 0.274, 5e-4);
}

TEST(RendererKernel, WeightsFollowTheNormalisedGaussianAndSumToOne) {
  struct Row {
    int radius;
    float sigma;
  };
  // Narrow, default, wide against the radius (a near box blur), and a radius far beyond sigma.
  const Row rows[] = {{1, 1.f}, {5, 3.f}, {3, 1000.f}, {10, 0.5f}, {200, 40.f}};
  for (const Row &r : rows) {
    SCOPED_TRACE(::testing::Message() << "radius " << r.radius << " sigma " << r.sigma);
    Kernel k = kernel(r.radius, r.sigma);
    ASSERT_TRUE(k);
    const std::vector<double> ref = testsupport::gaussianKernel(r.radius, r.sigma);
    double sum = 0;
    for (int i = 0; i < 2 * r.radius + 1; ++i) {
      // Single-precision exponentials and a running single-precision sum of up to 401 terms:
      // a few hundred ulps of the largest weight at most.
      EXPECT_NEAR(k[i], ref[i], 1e-4 * ref[r.radius]) << "index " << i;
      sum += k[i];
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);
  }
}

TEST(RendererKernel, NoKernelForARadiusOfZeroOrLess) {
  for (int radius : {0, -1, -7}) EXPECT_FALSE(kernel(radius, 3.f)) << radius;
}

TEST(RendererKernel, ZeroOrVanishingSigmaGivesTheUnitImpulse) {
  // 1e-23 squared and doubled is below the smallest single-precision denormal: 2σ² rounds to 0.
  for (float sigma : {0.f, 1e-23f}) {
    SCOPED_TRACE(sigma);
    Kernel k = kernel(4, sigma);
    ASSERT_TRUE(k);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(k[i], i == 4 ? 1.f : 0.f) << "index " << i;
  }
}

// The expected program text, line by line, each line followed by a newline.
std::string expectedConvolutionText(int R) {
  const std::vector<std::string> lines = {
      "#version 120",
      "uniform float gaussianKernel[" + std::to_string(2 * R + 1) + "];",
      "uniform bool horizontalPass;",
      "uniform sampler2D densityMap;",
      "uniform float stepW;",
      "uniform float stepH;",
      "void main(void) {",
      "   vec4 sum = vec4(0.0);",
      "   int idx = 0;",
      "   for (int i = " + std::to_string(-R) + " ; i <= " + std::to_string(R) + " ; ++i) {",
      "\t\tvec2 neighborTexel = vec2(0.0);",
      "\t\tif (horizontalPass) {",
      "\t\t\tneighborTexel = gl_TexCoord[0].st + vec2(stepW*float(i), 0.0);",
      "\t\t} else {",
      "\t\t\tneighborTexel = gl_TexCoord[0].st + vec2(0.0, stepH*float(i));",
      "\t\t}",
      "\t\tvec4 d = texture2D(densityMap, neighborTexel);",
      "\t\tif (d != vec4(0.0)) {",
      "\t\t\tsum += (d * gaussianKernel[idx]);",
      "\t\t}",
      "\t\t++idx;",
      "   }",
      "   gl_FragColor = sum;",
      "}",
  };
  return std::accumulate(lines.begin(), lines.end(), std::string(),
                         [](const std::string &text, const std::string &line) { return text + line + "\n"; });
}

TEST(RendererKernel, ConvolutionProgramTextIsExact) {
  for (int radius : {1, 5}) EXPECT_EQ(mrv::generateGaussianKernelConvolutionFragmentShader(radius),
                                      expectedConvolutionText(radius))
      << "radius " << radius;
  // The bounds appear literally: radius 5 declares 11 weights and loops from -5 to 5.
  const std::string five = mrv::generateGaussianKernelConvolutionFragmentShader(5);
  EXPECT_NE(five.find("gaussianKernel[11];"), std::string::npos);
  EXPECT_NE(five.find("for (int i = -5 ; i <= 5 ; ++i)"), std::string::npos);
}

} // namespace
