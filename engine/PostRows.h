// Row kernels of the passes after the density: plain loops over one row that the compiler
// vectorises, each built for AVX2 and for the baseline and chosen at load time. Contraction into
// fused multiply-adds is off for the engine, so both builds give the same bits.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define SPLAT_ROW_KERNEL __attribute__((target_clones("avx2", "default"), unused)) static
#else
#define SPLAT_ROW_KERNEL [[maybe_unused]] static inline
#endif

namespace splat {
namespace rows {

// Eight floats as one value: the sums below keep a block of them in registers while they run
// over the taps (lane by lane the same multiply and add as the plain loops).
typedef float Lanes __attribute__((vector_size(32)));
constexpr int kLanes = 8, kBlockLanes = 8, kBlock = kLanes * kBlockLanes;

// out[m] = 0, then += w[i] * rows[i][m] for i in offset order.
SPLAT_ROW_KERNEL void sumRows(float *__restrict out, const float *const *rows, const float *__restrict w, int taps,
                              int n) {
  int m0 = 0;
  for (; m0 + kBlock <= n; m0 += kBlock) {
    Lanes acc[kBlockLanes];
    for (int j = 0; j < kBlockLanes; ++j) acc[j] = Lanes{} + 0.f;
    for (int i = 0; i < taps; ++i) {
      const Lanes wi = Lanes{} + w[i];
      const float *src = rows[i] + m0;
      for (int j = 0; j < kBlockLanes; ++j) {
        Lanes v;
        __builtin_memcpy(&v, src + kLanes * j, sizeof v);
        acc[j] += wi * v;
      }
    }
    __builtin_memcpy(out + m0, acc, sizeof acc);
  }
  for (int m = m0; m < n; ++m) {
    float sum = 0.f;
    for (int i = 0; i < taps; ++i) sum += w[i] * rows[i][m];
    out[m] = sum;
  }
}

// out[m] = 0, then += w[i] * in[m + i * stride] for i in offset order.
SPLAT_ROW_KERNEL void convolve(float *__restrict out, const float *__restrict in, const float *__restrict w, int taps,
                               int n, int stride) {
  int m0 = 0;
  for (; m0 + kBlock <= n; m0 += kBlock) {
    Lanes acc[kBlockLanes];
    for (int j = 0; j < kBlockLanes; ++j) acc[j] = Lanes{} + 0.f;
    for (int i = 0; i < taps; ++i) {
      const Lanes wi = Lanes{} + w[i];
      const float *src = in + static_cast<std::ptrdiff_t>(i) * stride + m0;
      for (int j = 0; j < kBlockLanes; ++j) {
        Lanes v;
        __builtin_memcpy(&v, src + kLanes * j, sizeof v);
        acc[j] += wi * v;
      }
    }
    __builtin_memcpy(out + m0, acc, sizeof acc);
  }
  for (int m = m0; m < n; ++m) {
    float sum = 0.f;
    for (int i = 0; i < taps; ++i) sum += w[i] * in[m + static_cast<std::ptrdiff_t>(i) * stride];
    out[m] = sum;
  }
}

// out[m] += w * in[m].
SPLAT_ROW_KERNEL void accumulate(float *__restrict out, const float *__restrict in, float w, int n) {
  for (int m = 0; m < n; ++m) out[m] += w * in[m];
}

// What a texel fetch of an 8-bit channel gives.
SPLAT_ROW_KERNEL void bytesToUnits(float *__restrict out, const unsigned char *__restrict in, int n) {
  for (int m = 0; m < n; ++m) out[m] = static_cast<float>(in[m]) / 255.f;
}

// What an 8-bit target stores of a float: saturated and rounded (scaled first, then
// saturated, which gives the same bytes in a form the compiler vectorises).
inline unsigned char unitToByte(float v) {
  float c = v * 255.f + 0.5f;
  c = c > 0.f ? c : 0.f;
  c = c < 255.f ? c : 255.f;
  return static_cast<unsigned char>(static_cast<int>(c));
}

// An 8-bit RGBA pixel as one word (red in the low byte), so that a row of them is read and
// written by whole vectors rather than byte by byte; may_alias lets it view Rgba8 rows.
typedef std::uint32_t __attribute__((may_alias)) Packed;

// unitToByte as the word's integer, for a pixel packed with shifts.
inline std::uint32_t unitToBits(float v) {
  float c = v * 255.f + 0.5f;
  c = c > 0.f ? c : 0.f;
  c = c < 255.f ? c : 255.f;
  return static_cast<std::uint32_t>(static_cast<int>(c));
}
inline std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}
// Channel c of a packed pixel as a texel fetch gives it: the byte over 255.
inline float unitOf(std::uint32_t p, int c) { return static_cast<float>(static_cast<int>((p >> (8 * c)) & 255u)) / 255.f; }

SPLAT_ROW_KERNEL void unitsToBytes(unsigned char *__restrict out, const float *__restrict in, int n) {
  for (int m = 0; m < n; ++m) out[m] = unitToByte(in[m]);
}

} // namespace rows
} // namespace splat
