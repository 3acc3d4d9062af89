/*
 * Checks the RGBA PNG encoder by decoding its output in two independent ways: a hand-written chunk
 * walk with zlib, and Qt's own loader, whose pixels are compared with the source image. Source
 * images are generated from a size, a content kind and a fixed seed, so failures repeat. Further
 * tests compare the stored resolution with Qt's output and confirm that images the encoder
 * declines are still written by the general encodeImage.
 */
#include "core/AtomicWrite.h"
#include "core/PngEncoder.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImage>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

// The kinds differ in how well they compress: Random hardly at all, Flat extremely well, Gradient
// in between.
enum class Content { Random, Gradient, Flat };

// Random fills alpha too, so some pixels may be fully transparent; the format is not
// premultiplied, and their colour bytes must survive as well. Equal arguments give equal images.
QImage makeImage(int w, int h, Content content, unsigned seed = 7) {
  QImage img(w, h, QImage::Format_RGBA8888);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    uchar *row = img.scanLine(y);
    for (int x = 0; x < w; ++x) {
      uchar *p = row + 4 * x;
      switch (content) {
      case Content::Random:
        for (int c = 0; c < 4; ++c) p[c] = uchar(rng());
        break;
      case Content::Gradient:
        // The max keeps a one-pixel-wide image from dividing by zero. For w = 5 the columns get 0,
        // 63, 127, 191 and 255.
        p[0] = uchar(x * 255 / std::max(1, w - 1));
        p[1] = uchar(y * 255 / std::max(1, h - 1));
        p[2] = uchar((x + y) & 0xff);
        // Alpha varies but stays between 192 and 255.
        p[3] = uchar(255 - (x ^ y) % 64);
        break;
      case Content::Flat:
        p[0] = 10, p[1] = 200, p[2] = 30, p[3] = 255;
        break;
      }
    }
  }
  return img;
}

// Reads through unsigned char so that bytes above 127 are not sign-extended. The bytes 00 00 05 00
// give 1280.
std::uint32_t be32(const QByteArray &b, int at) {
  const auto *u = reinterpret_cast<const unsigned char *>(b.constData() + at);
  return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

// Walks the chunks as a strict decoder would: every CRC checked, the IDATs joined and inflated
// in one piece (which checks the zlib stream's Adler-32), one filter-type byte per row.
// Returns an empty string when the file is sound, else what is wrong.
std::string checkStructure(const QByteArray &png, int w, int h) {
  if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return "no signature";
  QByteArray idat;
  bool sawEnd = false, first = true;
  for (int at = 8; at < png.size();) {
    // A chunk takes 12 bytes besides its data: length, type and CRC, four each. The check must
    // come before the length is read.
    if (at + 12 > png.size()) return "truncated chunk";
    const std::uint32_t len = be32(png, at);
    // Summed in 64 bits, so a huge length is caught here instead of wrapping around; the later
    // casts to int depend on that.
    if (at + 12 + qint64(len) > png.size()) return "chunk beyond the end";
    const QByteArray type = png.mid(at + 4, 4);
    // The CRC covers the type and the data but not the length field, hence the start at at + 4 and
    // the len + 4 bytes.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(png.constData() + at + 4), uInt(len + 4));
    if (crc != be32(png, at + 8 + int(len))) return "bad CRC in " + type.toStdString();
    if (first && type != "IHDR") return "IHDR not first";
    if (type == "IHDR" && (int(be32(png, at + 8)) != w || int(be32(png, at + 12)) != h)) return "wrong size";
    if (type == "IDAT") idat += png.mid(at + 8, int(len));
    if (type == "IEND") sawEnd = true;
    first = false;
    at += 12 + int(len);
  }
  if (!sawEnd) return "no IEND";
  // Four bytes per pixel plus the filter byte: a 5x3 image has rows of 21 bytes and must inflate
  // to 63.
  const std::size_t rowBytes = std::size_t(w) * 4 + 1;
  std::string raw(rowBytes * std::size_t(h) + 1, '\0'); // one byte more: a longer stream shows
  uLongf rawLen = uLongf(raw.size());
  // rawLen goes in as the buffer's capacity and comes out as the number of bytes inflated, which
  // the size check below then uses.
  const int r = uncompress(reinterpret_cast<Bytef *>(&raw[0]), &rawLen, reinterpret_cast<const Bytef *>(idat.constData()),
                           uLong(idat.size()));
  if (r != Z_OK) return "inflate failed: " + std::to_string(r);
  if (rawLen != rowBytes * std::size_t(h)) return "inflated " + std::to_string(rawLen) + " bytes";
  for (int y = 0; y < h; ++y)
    if (unsigned(raw[rowBytes * std::size_t(y)]) > 4) return "bad filter type in row " + std::to_string(y);
  return {};
}

// Both sides are converted to one format first, so an RGB or greyscale source can be compared with
// whatever format the loader chose.
bool samePixels(const QImage &a, const QImage &b) {
  if (a.size() != b.size()) return false;
  const QImage ca = a.convertToFormat(QImage::Format_RGBA8888), cb = b.convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < ca.height(); ++y)
    if (std::memcmp(ca.constScanLine(y), cb.constScanLine(y), std::size_t(ca.width()) * 4) != 0) return false;
  return true;
}

struct EncodeCase {
  int w, h;
  Content content;
  int threads;
};

// Sizes around the band split (bands of at least 64 rows, a remainder left to the last), one-
// pixel and one-row images, and row widths that are not a multiple of the vector width.
TEST(PngEncoder, DecodesToTheSamePixelsForAnyBandSplit) {
  // 7x64 fills just one minimum band although two threads are asked for, 7x128 fills two, and
  // 33x129 leaves one row over. 1x1 with 8 threads has far more threads than rows.
  const EncodeCase cases[] = {
      {1, 1, Content::Random, 1},      {1, 1, Content::Random, 8},      {5, 3, Content::Gradient, 4},
      {7, 64, Content::Random, 2},     {7, 128, Content::Random, 2},    {33, 129, Content::Gradient, 2},
      {33, 200, Content::Random, 3},   {17, 1000, Content::Flat, 8},    {1280, 200, Content::Gradient, 3},
      {1280, 800, Content::Random, 8}, {300, 700, Content::Gradient, 1}, {300, 700, Content::Gradient, 7},
  };
  for (const EncodeCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " content " << int(c.content) << " threads " << c.threads);
    const QImage img = makeImage(c.w, c.h, c.content);
    ASSERT_TRUE(splat::canEncodeRgbaPng(img));
    const QByteArray png = splat::encodeRgbaPng(img, c.threads);
    ASSERT_FALSE(png.isEmpty());
    EXPECT_EQ(checkStructure(png, c.w, c.h), "");
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG"));
    // Holds for Flat too, where every alpha is 255: the encoder must not drop an opaque alpha
    // channel.
    EXPECT_TRUE(back.hasAlphaChannel());
    EXPECT_TRUE(samePixels(back, img));
  }
}

// What QImageWriter writes beside the pixels is kept: the resolution, or none.
TEST(PngEncoder, KeepsTheResolutionAsQtWritesIt) {
  for (const int dpm : {0, 2835, 3780}) {
    SCOPED_TRACE(dpm);
    QImage img = makeImage(9, 4, Content::Gradient);
    img.setDotsPerMeterX(dpm);
    // The vertical value is one higher, such as 2835 and 2836, so swapped axes would show. Zero
    // stands for no resolution on both.
    img.setDotsPerMeterY(dpm ? dpm + 1 : 0);
    const QByteArray ours = splat::encodeRgbaPng(img, 2);
    QString error;
    QImage viaQt = img;
    viaQt.setText("x", "y"); // QImageWriter's path, text and all
    const QByteArray theirs = splat::encodeImage(viaQt, "png", &error);
    ASSERT_FALSE(theirs.isEmpty()) << error.toStdString();
    QImage a, b;
    ASSERT_TRUE(a.loadFromData(ours, "PNG"));
    ASSERT_TRUE(b.loadFromData(theirs, "PNG"));
    EXPECT_EQ(ours.contains("pHYs"), theirs.contains("pHYs"));
    EXPECT_EQ(a.dotsPerMeterX(), b.dotsPerMeterX());
    EXPECT_EQ(a.dotsPerMeterY(), b.dotsPerMeterY());
  }
}

// Images this encoder would write differently (another pixel format, text, a colour space) go
// through QImageWriter, whose file then holds all of it.
TEST(PngEncoder, OtherImagesAreLeftToQt) {
  // Each image departs from the plain RGBA case in one respect, so each reason for declining is
  // tested alone.
  QImage withText = makeImage(6, 5, Content::Random);
  withText.setText("Title", "frame");
  QImage withSpace = makeImage(6, 5, Content::Random);
  withSpace.setColorSpace(QColorSpace(QColorSpace::SRgb));
  const QImage others[] = {makeImage(6, 5, Content::Random).convertToFormat(QImage::Format_ARGB32),
                           makeImage(6, 5, Content::Random).convertToFormat(QImage::Format_RGB888),
                           makeImage(6, 5, Content::Random).convertToFormat(QImage::Format_Grayscale8), withText,
                           withSpace};
  for (const QImage &img : others) {
    SCOPED_TRACE(int(img.format()));
    EXPECT_FALSE(splat::canEncodeRgbaPng(img));
    // An empty result is how encodeRgbaPng declines an image; encodeImage must still produce a
    // file for it.
    EXPECT_TRUE(splat::encodeRgbaPng(img).isEmpty());
    QString error;
    const QByteArray png = splat::encodeImage(img, "png", &error);
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG")) << error.toStdString();
    EXPECT_TRUE(samePixels(back, img));
    // Images without a title give an empty string on both sides, so the comparison suits every
    // entry.
    EXPECT_EQ(back.text("Title"), img.text("Title"));
  }
  EXPECT_FALSE(splat::canEncodeRgbaPng(QImage()));
}

} // namespace
