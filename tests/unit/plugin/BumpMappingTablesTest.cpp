// The normal-map filter tables and the generated normal-map program text, without a GL context.
#include "GraphSplattingShaders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Blocks of 2R + 1 weights per horizontal offset i = -R..-1, 1..R, inside a block the vertical
// offsets j = -R..R.
TEST(BumpMappingTables, FilterTablesHoldTheirWeightsInBlockOrder) {
  // n/308 written with six significant digits, for n = 1..8.
  const float over308[9] = {0.f,        0.00324675f, 0.00649351f, 0.00974026f, 0.012987f,
                            0.0162338f, 0.0194805f,  0.0227273f,  0.025974f};
  // The 9x9 case comes from a formula: the size is over308[9 - |i| - |j|] and the sign is that of
  // i. At i = -4, j = -4 the index is 1, giving -0.00324675; at i = -1, j = 0 it is 8, giving
  // -0.025974. Eight values of i times nine of j make 72 entries.
  std::vector<float> nine;
  for (int i = -4; i <= 4; ++i) {
    // The centre column has no weights. Without this skip, i = 0 with j = 0 would read over308[9],
    // one past the end of the array.
    if (i == 0) continue;
    for (int j = -4; j <= 4; ++j) nine.push_back((i < 0 ? -1.f : 1.f) * over308[9 - std::abs(i) - std::abs(j)]);
  }
  // The table is a bare pointer that carries no length, so the size of expected decides how many
  // entries are read from it.
  struct Case {
    const char *name;
    const float *table;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"sobelFilter3x3", mrv::sobelFilter3x3, {-1, -2, -1, 1, 2, 1}},
      {"prewittFilter3x3", mrv::prewittFilter3x3, {-1, -1, -1, 1, 1, 1}},
      {"sobelFilter5x5",
       mrv::sobelFilter5x5,
       {-1, -4, -6, -4, -1, -2, -8, -12, -8, -2, 2, 8, 12, 8, 2, 1, 4, 6, 4, 1}},
      {"prewittFilter5x5",
       mrv::prewittFilter5x5,
       {-1, -1, -1, -1, -1, -2, -2, -2, -2, -2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1}},
      {"filter9x9", mrv::filter9x9, nine},
  };
  // The floats are compared exactly, not within a tolerance. That works because both sides come
  // from the same short decimals, and multiplying by 1 or -1 loses nothing.
  for (const Case &c : cases)
    for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_EQ(c.table[k], c.expected[k]) << c.name << "[" << k << "]";
  // Spot values of the 9x9 table, written out.
  EXPECT_EQ(mrv::filter9x9[4], -0.0162338f);
  // Block 3 is i = -1, since i = -4..-1 fill blocks 0 to 3, and entry 4 inside it is j = 0.
  EXPECT_EQ(mrv::filter9x9[3 * 9 + 4], -0.025974f);
  // Block 4 is i = 1, not i = 0, because the centre column takes up no block. Its weight mirrors
  // the one above with the sign turned.
  EXPECT_EQ(mrv::filter9x9[4 * 9 + 4], 0.025974f);
  // Block 7 is i = 4 and entry 0 is j = -4, so the index into over308 is 9 - 4 - 4 = 1.
  EXPECT_EQ(mrv::filter9x9[7 * 9 + 0], 0.00324675f);
}

// The program text, line by line; "{N}", "{-R}" and "{R}" stand for (2R+1)·2R, -R and R.
std::string expectedNormalMapProgram(int R) {
  // The whole text is compared, so the tabs and the spaces before the semicolons in the inner
  // loops count as well. The second pass reads the filter from its end, which for these tables
  // gives the same weights with the sign turned.
  const std::vector<std::string> lines = {
      "#version 120",
      "uniform sampler2D splatTexture;",
      "uniform float stepWidth;",
      "uniform float stepHeight;",
      "uniform float scaleFactor;",
      "uniform float filter[{N}];",
      "float computeAverageRGB(vec3 rgbColor) {",
      "\treturn (0.3 * rgbColor.r + 0.59 * rgbColor.g + 0.11 * rgbColor.b);",
      "}",
      "void main(void) {",
      "\tvec3 sum = vec3(0.0);",
      "\tvec3 texelColor = vec3(0.0);",
      "\tfloat height = 0.0;",
      "\tint idx = 0;",
      "\tfor (int i = {-R}; i <= {R}; ++i) {",
      "\t\tif (i != 0) {",
      "\t\t\tfor (int j = {-R} ; j <= {R} ; ++j) {",
      "\t\t\t\tvec2 du = vec2(stepWidth*i, -stepHeight*j);",
      "\t\t\t\ttexelColor = texture2D(splatTexture, gl_TexCoord[0].st + du).rgb;",
      "\t\t\t\theight = computeAverageRGB(texelColor);",
      "\t\t\t\tsum.x += height * filter[idx];",
      "\t\t\t\t++idx;",
      "\t\t\t}",
      "\t\t}",
      "\t}",
      "\tidx = 0;",
      "\tfor (int i = {-R}; i <= {R}; ++i) {",
      "\t\tif (i != 0) {",
      "\t\t\tfor (int j = {-R} ; j <= {R} ; ++j) {",
      "\t\t\t\tvec2 dv = vec2(stepWidth*j, -stepHeight*i);",
      "\t\t\t\ttexelColor = texture2D(splatTexture, gl_TexCoord[0].st + dv).rgb;",
      "\t\t\t\theight = computeAverageRGB(texelColor);",
      "\t\t\t\tsum.y += height * filter[filter.length() - 1 - idx];",
      "\t\t\t\t++idx;",
      "\t\t\t}",
      "\t\t}",
      "\t}",
      "\ttexelColor = texture2D(splatTexture, gl_TexCoord[0].st).rgb;",
      "\theight = computeAverageRGB(texelColor);",
      "\tsum *= -scaleFactor;",
      "\tsum.z = 1.0;",
      "\tsum = normalize(sum);",
      "\tgl_FragColor = vec4((sum + 1.0) * 0.5, height);",
      "}",
  };
  // The search goes on behind the inserted value, so a value that held the key itself could not
  // make the loop run forever.
  auto substitute = [](std::string s, const std::string &key, const std::string &value) {
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size()))
      s.replace(at, key.size(), value);
    return s;
  };
  std::string text;
  for (const std::string &line : lines) {
    // For R = 1 this gives 3 * 2 = 6 and for R = 4 it gives 9 * 8 = 72, the lengths of the 3x3 and
    // 9x9 tables above.
    std::string l = substitute(line, "{N}", std::to_string((2 * R + 1) * 2 * R));
    // The text {R} does not occur inside {-R}, so neither of these two replacements can spoil the
    // other, whichever runs first.
    l = substitute(l, "{-R}", std::to_string(-R));
    text += substitute(l, "{R}", std::to_string(R)) + "\n";
  }
  return text;
}

TEST(BumpMappingTables, NormalMapProgramTextIsTheLineListForEachRadius) {
  for (int radius : {1, 2, 4})
    EXPECT_EQ(mrv::generateNormalMapCreationFragmentShaderSourceCode(radius), expectedNormalMapProgram(radius))
        << "radius " << radius;
  // The substitutions themselves, so that a wrong placeholder cannot hide a wrong generator.
  const std::string nine = expectedNormalMapProgram(4);
  // These three lines are written out by hand for radius 4, independently of substitute, and cover
  // each of the three placeholders.
  EXPECT_NE(nine.find("uniform float filter[72];\n"), std::string::npos);
  EXPECT_NE(nine.find("\tfor (int i = -4; i <= 4; ++i) {\n"), std::string::npos);
  EXPECT_NE(nine.find("\t\t\tfor (int j = -4 ; j <= 4 ; ++j) {\n"), std::string::npos);
}

} // namespace
