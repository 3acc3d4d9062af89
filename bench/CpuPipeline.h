// The splatting's stages on the CPU, written the plain way a data scientist would: edges as
// one-pixel lines into per-thread float images, a separable Gaussian with clamped borders, the
// range, the logarithmic or linear mapping with its cube root, and the 1024-entry lookup. It is
// the yardstick the GL frame is compared with, not a second renderer: nothing reads its images.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

struct CpuScene {
  int width = 0, height = 0;
  // Pixel positions of the nodes (x right, y up from the lower left) and the edges' ends.
  std::vector<float> nodeX, nodeY;
  std::vector<std::uint32_t> edgeSource, edgeTarget;
  int radius = 5;
  float sigma = 3.f;
  bool logarithmic = true;
  std::vector<std::uint8_t> lookup; // 1024 RGBA texels
};

struct CpuTimes {
  double lines = 0, blur = 0, range = 0, mapping = 0, total = 0; // milliseconds
  float min = 0, max = 0;
};

class CpuPipeline {
public:
  explicit CpuPipeline(const CpuScene &scene);
  // One frame on the given number of threads (the images are kept between frames).
  CpuTimes run(unsigned int threads);
  const std::vector<float> &field() const { return field_; }
  const std::vector<std::uint8_t> &image() const { return image_; }

private:
  const CpuScene &scene_;
  std::vector<std::vector<float>> partial_;
  std::vector<float> density_, rows_, field_;
  std::vector<std::uint8_t> image_;
};

} // namespace bench
