#include "app/Look.h"
#include "app/PanelControls.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>

namespace splat {

namespace {

// Magma-like key colours from the darkest to the lightest, evenly spaced.
constexpr std::array<std::array<float, 3>, 9> kKeys{{{0, 0, 4},
                                                     {28, 16, 68},
                                                     {79, 18, 123},
                                                     {129, 37, 129},
                                                     {181, 54, 122},
                                                     {229, 80, 100},
                                                     {251, 135, 97},
                                                     {254, 194, 135},
                                                     {252, 253, 191}}};
// The darkest end is left out: black would read as a hole on most backgrounds.
constexpr float kDarkestKey = 0.08f;
constexpr int kStops = 41;

std::array<float, 3> keyColor(float t) {
  t = std::clamp(t, 0.f, 1.f) * float(kKeys.size() - 1);
  const int i = std::min(int(t), int(kKeys.size()) - 2);
  const float f = t - float(i);
  std::array<float, 3> c{};
  for (int k = 0; k < 3; ++k) c[k] = kKeys[i][k] + f * (kKeys[i + 1][k] - kKeys[i][k]);
  return c;
}

bool lightBackground(const mrv::Color &b) {
  return 0.2126 * b.getR() + 0.7152 * b.getG() + 0.0722 * b.getB() >= 128;
}

} // namespace

double inkCoverage(double edgeLengthPixels, double viewPixels) {
  return viewPixels > 0 && edgeLengthPixels > 0 ? edgeLengthPixels / viewPixels : 0;
}

double lookSigma(double ink) {
  if (ink < 0.05) return 2.5;
  if (ink < 0.5) return 2.0;
  if (ink < 5) return 1.5;
  return 1.2;
}

int lookRadius(double sigma) { return std::max(1, int(std::ceil(4 * sigma))); }

double loneEdgeRidge(double sigma, int radius, double widthPixels) {
  const double w = std::max(widthPixels, 1.0);
  // The even profile at distance d: the part of [d - 1, d + 1] inside the edge's band, halved.
  auto profile = [w](double d) { return std::max(0.0, std::min(d + 1, w / 2) - std::max(d - 1, -w / 2)) / 2; };
  double sum = 0, ridge = 0;
  for (int k = -radius; k <= radius; ++k) sum += std::exp(-double(k) * k / (2 * sigma * sigma));
  for (int k = -radius; k <= radius; ++k) ridge += profile(k) * std::exp(-double(k) * k / (2 * sigma * sigma)) / sum;
  return ridge;
}

bool lookIsLogarithmic(double fieldMax, double ridge) {
  if (!(fieldMax > 0) || !(ridge > 0)) return false;
  return std::cbrt(ridge / fieldMax) < kLookLowestRidgePosition;
}

mrv::Color lookColorAt(float position, const mrv::Color &background) {
  const float p = std::clamp(position, 0.f, 1.f);
  // Dense is dark on a light background, light on a dark one.
  const float t = lightBackground(background) ? 1.f - p * (1.f - kDarkestKey) : kDarkestKey + p * (1.f - kDarkestKey);
  const std::array<float, 3> c = keyColor(t);
  const float u = std::min(p / kLookFadeEnd, 1.f);
  const float alpha = u * u * (3 - 2 * u);
  auto byte = [](float v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.f, 255.f))); };
  return mrv::Color(byte(c[0]), byte(c[1]), byte(c[2]), byte(alpha * 255.f));
}

std::vector<mrv::Color> lookColors(const mrv::Color &background) {
  std::vector<mrv::Color> colors;
  colors.reserve(kStops);
  for (int i = 0; i < kStops; ++i) colors.push_back(lookColorAt(float(i) / float(kStops - 1), background));
  return colors;
}

QString applyLookToPanel(QWidget *panel, double sigma, const mrv::Color &background) {
  const std::pair<const char *, QString> settings[] = {
      {"bumpmapGB", QStringLiteral("0")},
      {"diffuseSplattingGB", QStringLiteral("1")},
      {"linearMappingRB", QStringLiteral("1")},
      {"edgesSplattingSigmaSP", QString::number(sigma)},
      {"diffuseRadiusSP", QString::number(lookRadius(sigma))},
  };
  for (const auto &[name, value] : settings)
    if (QString e = setPanelControl(panel, name, value); !e.isEmpty()) return e;
  return setPanelColorScale(panel, lookColors(background), true);
}

QString applyLookMapping(QWidget *panel, bool logarithmic) {
  return setPanelControl(panel, logarithmic ? "logMappingRB" : "linearMappingRB", QStringLiteral("1"));
}

} // namespace splat
