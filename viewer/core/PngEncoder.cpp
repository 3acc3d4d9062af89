#include "core/PngEncoder.h"

#include <QColorSpace>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace splat {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kBytesPerPixel = 4;
// Rows filtered at a time before they are handed to deflate: a band never holds more.
constexpr int kRowsPerBlock = 32;
// Bands smaller than this are not worth a thread.
constexpr int kMinRowsPerBand = 64;

void put32(QByteArray &out, std::uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(b, 4);
}

void chunk(QByteArray &out, const char type[4], const unsigned char *data, std::size_t size) {
  put32(out, std::uint32_t(size));
  const int start = out.size();
  out.append(type, 4);
  if (size) out.append(reinterpret_cast<const char *>(data), int(size));
  const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(out.constData() + start), uInt(size + 4));
  put32(out, std::uint32_t(crc));
}

inline unsigned char paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The sum of the bytes read as signed, in magnitude: the usual measure of how well a filtered row
// compresses (small residuals compress best).
std::uint32_t residual(const unsigned char *f, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int v = static_cast<signed char>(f[i]);
    sum += std::uint32_t(v < 0 ? -v : v);
  }
  return sum;
}

// One row filtered with each of the five filter types, each in a loop of its own so that the
// compiler vectorises it; the one with the least residual is kept. out holds 1 + n bytes: the
// filter type, then the row; scratch 4 n bytes.
void filterRow(const unsigned char *row, const unsigned char *prev, std::size_t n, unsigned char *out,
               unsigned char *scratch) {
  constexpr std::size_t bpp = kBytesPerPixel;
  unsigned char *f[5] = {nullptr, scratch, scratch + n, scratch + 2 * n, scratch + 3 * n};
  for (std::size_t i = 0; i < bpp && i < n; ++i) {
    f[1][i] = row[i];
    f[2][i] = static_cast<unsigned char>(row[i] - prev[i]);
    f[3][i] = static_cast<unsigned char>(row[i] - (prev[i] >> 1));
    f[4][i] = static_cast<unsigned char>(row[i] - prev[i]); // Paeth of (0, b, 0) is b
  }
  for (std::size_t i = bpp; i < n; ++i) f[1][i] = static_cast<unsigned char>(row[i] - row[i - bpp]);
  for (std::size_t i = bpp; i < n; ++i) f[2][i] = static_cast<unsigned char>(row[i] - prev[i]);
  for (std::size_t i = bpp; i < n; ++i)
    f[3][i] = static_cast<unsigned char>(row[i] - ((unsigned(row[i - bpp]) + prev[i]) >> 1));
  for (std::size_t i = bpp; i < n; ++i)
    f[4][i] = static_cast<unsigned char>(row[i] - paeth(row[i - bpp], prev[i], prev[i - bpp]));
  int best = 0;
  std::uint32_t bestSum = residual(row, n);
  for (int t = 1; t < 5; ++t)
    if (const std::uint32_t sum = residual(f[t], n); sum < bestSum) {
      bestSum = sum;
      best = t;
    }
  out[0] = static_cast<unsigned char>(best);
  std::memcpy(out + 1, best ? f[best] : row, n);
}

struct Band {
  int firstRow = 0, rows = 0;
  bool last = false;
  Bytes deflated;  // raw deflate data, ending on a byte boundary (or the final block)
  uLong adler = 1; // of the filtered rows
  std::size_t filteredBytes = 0;
  bool ok = false;
};

// Filters and deflates one band. Each band is a deflate stream of its own, ended by a sync flush
// (the last by the final block), so that the bands joined are one stream; the RLE strategy keeps
// a band's matches within a pixel's distance, so that nothing is lost by not sharing a window.
void deflateBand(const QImage &image, Band &band) {
  const std::size_t n = std::size_t(image.width()) * kBytesPerPixel;
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return;
  Bytes filtered((n + 1) * kRowsPerBlock), scratch(4 * n), zeros(n, 0);
  // Grown below as needed: a frame's rows deflate to a small part of their size.
  band.deflated.resize((n + 1) * std::size_t(band.rows) / 4 + 1024);
  z.next_out = band.deflated.data();
  z.avail_out = uInt(band.deflated.size());
  bool ok = true;
  for (int y0 = band.firstRow; y0 < band.firstRow + band.rows && ok; y0 += kRowsPerBlock) {
    const int y1 = std::min(y0 + kRowsPerBlock, band.firstRow + band.rows);
    for (int y = y0; y < y1; ++y)
      filterRow(image.constScanLine(y), y ? image.constScanLine(y - 1) : zeros.data(), n,
                filtered.data() + std::size_t(y - y0) * (n + 1), scratch.data());
    const std::size_t bytes = std::size_t(y1 - y0) * (n + 1);
    band.adler = adler32(band.adler, filtered.data(), uInt(bytes));
    band.filteredBytes += bytes;
    z.next_in = filtered.data();
    z.avail_in = uInt(bytes);
    const bool end = y1 == band.firstRow + band.rows;
    const int flush = end ? (band.last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH;
    while (ok) {
      if (z.avail_out == 0) {
        const std::size_t used = band.deflated.size();
        band.deflated.resize(used + used / 2 + 64);
        z.next_out = band.deflated.data() + used;
        z.avail_out = uInt(band.deflated.size() - used);
      }
      const int r = deflate(&z, flush);
      if (r == Z_STREAM_ERROR) ok = false;
      else if (flush == Z_FINISH ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
    }
  }
  band.deflated.resize(z.total_out);
  deflateEnd(&z);
  band.ok = ok;
}

} // namespace

bool canEncodeRgbaPng(const QImage &image) {
  return !image.isNull() && image.format() == QImage::Format_RGBA8888 && image.textKeys().isEmpty() &&
         !image.colorSpace().isValid();
}

QByteArray encodeRgbaPng(const QImage &image, int threads) {
  if (!canEncodeRgbaPng(image)) return {};
  const int H = image.height();
  if (threads <= 0) threads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  const int bands = std::max(1, std::min(threads, H / kMinRowsPerBand));
  std::vector<Band> parts(bands);
  for (int b = 0; b < bands; ++b) {
    parts[b].firstRow = int(std::int64_t(H) * b / bands);
    parts[b].rows = int(std::int64_t(H) * (b + 1) / bands) - parts[b].firstRow;
    parts[b].last = b == bands - 1;
  }
  std::vector<std::thread> workers;
  for (int b = 1; b < bands; ++b) workers.emplace_back([&image, &parts, b] { deflateBand(image, parts[b]); });
  deflateBand(image, parts[0]);
  for (std::thread &t : workers) t.join();

  Bytes stream{0x78, 0x01}; // deflate, 32 KiB window, no dictionary
  uLong adler = 1;
  for (const Band &b : parts) {
    if (!b.ok) return {};
    stream.insert(stream.end(), b.deflated.begin(), b.deflated.end());
    adler = adler32_combine(adler, b.adler, z_off_t(b.filteredBytes));
  }
  for (int s = 24; s >= 0; s -= 8) stream.push_back(static_cast<unsigned char>(adler >> s));
  if (stream.size() > std::size_t(INT32_MAX / 2)) return {}; // beyond what a QByteArray holds

  QByteArray out;
  out.reserve(int(stream.size()) + 1024);
  out.append("\x89PNG\r\n\x1a\n", 8);
  unsigned char header[13];
  const std::uint32_t w = std::uint32_t(image.width()), h = std::uint32_t(H);
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<unsigned char>(w >> (24 - 8 * i));
    header[4 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
  }
  header[8] = 8;  // bits per channel
  header[9] = 6;  // RGBA
  header[10] = 0; // deflate
  header[11] = 0; // adaptive filtering
  header[12] = 0; // not interlaced
  chunk(out, "IHDR", header, sizeof header);
  if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
    unsigned char phys[9];
    const std::uint32_t x = std::uint32_t(std::max(0, image.dotsPerMeterX()));
    const std::uint32_t y = std::uint32_t(std::max(0, image.dotsPerMeterY()));
    for (int i = 0; i < 4; ++i) {
      phys[i] = static_cast<unsigned char>(x >> (24 - 8 * i));
      phys[4 + i] = static_cast<unsigned char>(y >> (24 - 8 * i));
    }
    phys[8] = 1; // per metre
    chunk(out, "pHYs", phys, sizeof phys);
  }
  constexpr std::size_t kIdatBytes = 1 << 18;
  for (std::size_t at = 0; at < stream.size(); at += kIdatBytes)
    chunk(out, "IDAT", stream.data() + at, std::min(kIdatBytes, stream.size() - at));
  chunk(out, "IEND", nullptr, 0);
  return out;
}

} // namespace splat
