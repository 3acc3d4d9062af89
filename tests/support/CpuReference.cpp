#include "support/CpuReference.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace testsupport {

std::vector<double> gaussianKernel(int radius, double sigma) {
  std::vector<double> w;
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) {
    w.push_back(std::exp(-double(k) * k / (2.0 * sigma * sigma)));
    sum += w.back();
  }
  for (double &v : w) v /= sum;
  return w;
}

FloatImage convolve1D(const FloatImage &img, const std::vector<double> &kernel, bool horizontal) {
  const int r = static_cast<int>(kernel.size() / 2);
  FloatImage out = img;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int i = -r; i <= r; ++i) {
          const int sx = horizontal ? std::clamp(x + i, 0, img.width - 1) : x;
          const int sy = horizontal ? y : std::clamp(y + i, 0, img.height - 1);
          sum += kernel[i + r] * img.at(sx, sy)[c];
        }
        out.at(x, y)[c] = static_cast<float>(sum);
      }
  return out;
}

FloatImage separableConvolution(const FloatImage &img, const std::vector<double> &kernel) {
  return convolve1D(convolve1D(img, kernel, true), kernel, false);
}

FieldRange fieldRange(const FloatImage &img) {
  FieldRange r{std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      r.min = std::min(r.min, img.at(x, y)[0]);
      r.max = std::max(r.max, img.at(x, y)[1]);
    }
  return r;
}

double colorMappingCoordinate(double d, double min, double max, bool logarithmic) {
  const double t = logarithmic ? std::log(d + 1) / std::log(max + 1) : (d - min) / (max - min);
  return std::cbrt(t);
}

int colorScaleTexel(double p) { return std::clamp(static_cast<int>(std::floor(1024.0 * p)), 0, 1023); }

std::vector<mrv::Color> colorScaleTexels(const mrv::ColorScale &scale) {
  std::vector<mrv::Color> texels;
  for (int i = 0; i < 1024; ++i) texels.push_back(scale.getColorAtPos(static_cast<float>(i) / 1023.f));
  return texels;
}

} // namespace testsupport

// -------------------------------------------------------------------------------------------
// Bump-mapped relief: height map, normal map, mean colours, colour blur and lighting.
// -------------------------------------------------------------------------------------------

namespace testsupport {

FloatImage quantize8(const FloatImage &img) {
  FloatImage out = img;
  for (float &v : out.data) v = static_cast<float>(std::round(std::clamp(double(v), 0.0, 1.0) * 255.0) / 255.0);
  return out;
}

int nearestTexel(double t, int size) {
  if (size <= 1) return 0;
  return std::clamp(static_cast<int>(std::floor(std::clamp(t, 0.0, 1.0) * size)), 0, size - 1);
}

FloatImage heightMapReference(const FloatImage &field, double min, double max, bool logarithmic,
                              const std::vector<float> &grayLevels) {
  FloatImage out = field;
  for (int y = 0; y < field.height; ++y)
    for (int x = 0; x < field.width; ++x) {
      const double d = field.at(x, y)[0];
      float *o = out.at(x, y);
      if (d == 0) {
        o[0] = o[1] = o[2] = o[3] = 0.f;
        continue;
      }
      const float g = grayLevels[colorScaleTexel(colorMappingCoordinate(d, min, max, logarithmic))];
      o[0] = o[1] = o[2] = g;
      o[3] = 1.f;
    }
  return out;
}

FloatImage normalMapReference(const FloatImage &heights, int radius, const float *filter, double scaleFactor,
                              double stepW, double stepH) {
  const int W = heights.width, H = heights.height, R = radius, N = (2 * R + 1) * 2 * R;
  auto h = [&](double s, double t) {
    const float *c = heights.at(nearestTexel(s, W), nearestTexel(t, H));
    return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
  };
  FloatImage out = heights;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double s = (x + 0.5) / W, t = (y + 0.5) / H;
      double gx = 0, gy = 0;
      int k = 0;
      for (int i = -R; i <= R; ++i) {
        if (i == 0) continue;
        for (int j = -R; j <= R; ++j, ++k) {
          gx += h(s + i * stepW, t - j * stepH) * filter[k];
          gy += h(s + j * stepW, t - i * stepH) * filter[N - 1 - k];
        }
      }
      const double nx = -scaleFactor * gx, ny = -scaleFactor * gy, len = std::sqrt(nx * nx + ny * ny + 1.0);
      float *o = out.at(x, y);
      o[0] = static_cast<float>((nx / len + 1) / 2);
      o[1] = static_cast<float>((ny / len + 1) / 2);
      o[2] = static_cast<float>((1 / len + 1) / 2);
      o[3] = static_cast<float>(h(s, t));
    }
  return out;
}

FloatImage normalMapReference(const FloatImage &heights, int radius, const float *filter, double scaleFactor) {
  const double stepW = heights.width > 1 ? 1.0 / (heights.width - 1) : 0.0;
  const double stepH = heights.height > 1 ? 1.0 / (heights.height - 1) : 0.0;
  return normalMapReference(heights, radius, filter, scaleFactor, stepW, stepH);
}

FloatImage meanColorReference(const FloatImage &density, const FloatImage &colorSum) {
  FloatImage out = colorSum;
  for (int y = 0; y < density.height; ++y)
    for (int x = 0; x < density.width; ++x) {
      const double d = density.at(x, y)[0];
      for (int c = 0; c < 4; ++c)
        out.at(x, y)[c] =
            d == 0 ? 0.f : static_cast<float>(std::clamp(colorSum.at(x, y)[c] / std::ceil(d), 0.0, 1.0));
    }
  return out;
}

FloatImage colorBlurReference(const FloatImage &img, const std::vector<double> &kernel) {
  return quantize8(convolve1D(quantize8(convolve1D(img, kernel, true)), kernel, false));
}

FloatImage litReliefReference(const FloatImage &normalMap, const FloatImage &diffuseImage, const BumpLight &light,
                              const FloatImage &background) {
  FloatImage out = background;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const float *N = normalMap.at(x, y), *D = diffuseImage.at(x, y);
      const double nx = N[0] * 2.0 - 1, ny = N[1] * 2.0 - 1, nz = N[2] * 2.0 - 1;
      const double factor = std::max(nz / std::sqrt(nx * nx + ny * ny + nz * nz), 0.0);
      const double alpha = light.heightToAlpha ? N[3] : D[3];
      float *o = out.at(x, y);
      for (int c = 0; c < 3; ++c) {
        double v = light.ambient[c] / 255.0 * D[c] + light.diffuse[c] / 255.0 * D[c] * factor;
        if (light.useSpecular) v += light.specular[c] / 255.0 * std::pow(factor, light.specularExponent);
        o[c] = static_cast<float>(alpha * std::clamp(v, 0.0, 1.0) + (1 - alpha) * o[c]);
      }
      o[3] = static_cast<float>(alpha * alpha + (1 - alpha) * o[3]);
    }
  return out;
}

} // namespace testsupport
