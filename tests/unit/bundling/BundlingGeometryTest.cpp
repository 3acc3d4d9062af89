// The bundler's pieces that need no GL context: parameter parsing, recognising software
// rasterisers, and the polyline resampling, smoothing and simplifying.
#include "support/Polylines.h"

#include "EdgeBundler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using testsupport::polylineDistance;

namespace {

TEST(Bundling, SoftwareRasterisersAreRecognised) {
  // The AMD row names LLVM just as the llvmpipe row does, yet it is hardware, so finding "LLVM" in
  // the name can't decide the answer.
  const std::pair<const char *, bool> rows[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI Intel(R) HD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"", false},
  };
  for (const auto &row : rows) EXPECT_EQ(mrv::isSoftwareRenderer(row.first), row.second) << row.first;
}

TEST(Bundling, ParametersParseWithClearErrors) {
  // `says` is a fragment of the expected message, searched for as a substring, so the rest of the
  // wording may change without breaking a row.
  struct Row {
    const char *name, *value;
    bool ok;
    const char *says;
  };
  // The refusals differ in kind: 2.5 iterations is an error rather than being cut to 2, and "GPU"
  // fails because the splat names are case-sensitive. "nan" and "inf" must be caught while
  // parsing, since a NaN compares false with both ends of a range and could slip through a plain
  // bounds check.
  const Row rows[] = {{"iterations", "3", true, ""},        {"iterations", "0", false, "out of range 1 to 100"},
                      {"iterations", "2.5", false, "not an integer"}, {"kernel", "0", false, "above 0"},
                      {"decay", "0.5", true, ""},           {"step", "x", false, "not a number"},
                      {"spacing", "nan", false, "not a number"}, {"smooth-passes", "4", true, ""},
                      {"splat", "cpu", true, ""},           {"splat", "GPU", false, "not auto, gpu or cpu"},
                      {"simplify", "0", true, ""},          {"simplify", "0.5", true, ""},
                      {"simplify", "-0.1", false, "out of range 0 to 10"}, {"simplify", "inf", false, "not a number"},
                      {"colour", "1", false, "unknown bundling parameter 'colour'"}};
  for (const Row &row : rows) {
    SCOPED_TRACE(::testing::Message() << row.name << "=" << row.value);
    // Fresh parameters and a fresh message for each row, so that text left by one refusal can't
    // satisfy the next.
    mrv::BundlingParameters p;
    std::string error;
    EXPECT_EQ(mrv::setBundlingParameter(p, row.name, row.value, &error), row.ok);
    EXPECT_NE(error.find(row.says), std::string::npos) << error;
  }
  mrv::BundlingParameters p;
  ASSERT_TRUE(mrv::setBundlingParameter(p, "decay", "0.5", nullptr));
  EXPECT_EQ(p.decay, 0.5f);
  // Setting decay leaves simplify at its default of 0.25. The zero set next is a legal value here,
  // unlike for kernel.
  EXPECT_EQ(p.simplify, 0.25f);
  ASSERT_TRUE(mrv::setBundlingParameter(p, "simplify", "0", nullptr));
  EXPECT_EQ(p.simplify, 0.f);
  // `p` is carried through the loop, so "cpu" and "auto" must each overwrite a different value; an
  // ignored "auto" would leave Cpu behind and show.
  for (const auto &path : {std::make_pair("gpu", mrv::SplatPath::Gpu), std::make_pair("cpu", mrv::SplatPath::Cpu),
                           std::make_pair("auto", mrv::SplatPath::Auto)}) {
    ASSERT_TRUE(mrv::setBundlingParameter(p, "splat", path.first, nullptr));
    EXPECT_EQ(p.splat, path.second) << path.first;
  }
}

TEST(Bundling, ResamplingKeepsTheEndsAndSpacesEvenly) {
  const std::vector<mrv::Point2> line = {{0, 0}, {10, 0}, {10, 7}};
  const auto out = mrv::resamplePolyline(line, 3.0); // 17 long: 6 segments of 17/6
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out.front(), line.front());
  EXPECT_EQ(out.back(), line.back());
  // Samples are 17/6 = 2.833 apart along the line. The fourth is at 3 x 2.833 = 8.5, still on the
  // first leg; the fifth is at 11.333, which is 1.333 up the second leg. The corner at 10 falls
  // between them and is not itself a sample.
  EXPECT_NEAR(out[3][0], 8.5, 1e-9);
  EXPECT_NEAR(out[4][0], 10.0, 1e-9);
  EXPECT_NEAR(out[4][1], 1.3333333333, 1e-9);
  std::vector<mrv::Point2> zig = {{0, 0}, {1, 5}, {2, 0}, {3, 5}, {4, 0}};
  mrv::smoothPolyline(zig, 0.5, 3);
  EXPECT_EQ(zig.front(), (mrv::Point2{0, 0}));
  EXPECT_EQ(zig.back(), (mrv::Point2{4, 0}));
  // Every inner point starts at y = 0 or 5, exactly 2.5 from the middle, so the strict comparison
  // fails for any point that the smoothing left in place.
  for (size_t i = 1; i + 1 < zig.size(); ++i) EXPECT_LT(std::fabs(zig[i][1] - 2.5), 2.5) << i;
}

TEST(Bundling, SimplifyingKeepsTheEndsAndTheShapeWithinTheTolerance) {
  // All points lie on y = x / 2 at uneven spacing, so only the tolerance decides whether the inner
  // ones stay.
  const std::vector<mrv::Point2> straight = {{0, 0}, {1, 0.5}, {3, 1.5}, {3.5, 1.75}, {10, 5}};
  const std::vector<mrv::Point2> zigzag = {{0, 0}, {1, 0.4}, {2, 0}, {3, 0.4}, {4, 0}};
  // Collinear, but running back: the turning point lies on the chord's line, not near the chord.
  const std::vector<mrv::Point2> back = {{0, 0}, {6, 0}, {10, 0}, {4, 0}};
  struct Row {
    const char *name;
    const std::vector<mrv::Point2> *line;
    double tolerance;
    std::vector<bool> keep;
  };
  // Tolerance 0 keeps even collinear points. At 0.39 the first peak, 0.4 off the chord, stays;
  // from (1, 0.4) to (4, 0) the other two points are then only 0.264 off and go. At 0.25 that same
  // 0.264 is too far, so everything stays. In the last row (10, 0) is 6 from the chord's nearer
  // end and stays, after which (6, 0) lies on the chord to it and goes.
  const Row rows[] = {
      {"straight run", &straight, 0.25, {true, false, false, false, true}},
      {"straight run, tolerance 0", &straight, 0.0, {true, true, true, true, true}},
      {"zigzag above the tolerance", &zigzag, 0.25, {true, true, true, true, true}},
      {"zigzag within the tolerance", &zigzag, 0.5, {true, false, false, false, true}},
      {"zigzag, one peak outside", &zigzag, 0.39, {true, true, false, false, true}},
      {"turning back", &back, 0.25, {true, false, true, true}},
  };
  // The overload that reuses its vector, given each row after the one before.
  std::vector<bool> reused(7, true);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<bool> keep = mrv::simplifyPolyline(*row.line, row.tolerance);
    EXPECT_EQ(keep, row.keep);
    // The vector arrives longer than the line, or with flags from the row before, so the call must
    // both resize it and clear old values.
    mrv::simplifyPolyline(*row.line, row.tolerance, reused);
    EXPECT_EQ(reused, row.keep);
    std::vector<mrv::Point2> kept;
    for (size_t i = 0; i < keep.size(); ++i)
      if (keep[i]) kept.push_back((*row.line)[i]);
    // Checks the promise behind the flags independently of the expected rows: the kept points
    // alone stay within the tolerance of the full line. The 1e-12 allows for rounding.
    EXPECT_LE(polylineDistance(*row.line, kept), row.tolerance + 1e-12);
  }
  // With no inner points there is nothing to drop, and a single point counts as both ends.
  EXPECT_EQ(mrv::simplifyPolyline({{1, 2}, {3, 4}}, 1.0), (std::vector<bool>{true, true}));
  EXPECT_EQ(mrv::simplifyPolyline({{1, 2}}, 1.0), (std::vector<bool>{true}));
}

} // namespace
