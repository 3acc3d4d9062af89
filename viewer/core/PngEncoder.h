#pragma once

#include <QByteArray>
#include <QImage>

namespace splat {

// PNG bytes of an 8-bit RGBA image (QImage::Format_RGBA8888), written as QImageWriter writes it
// (colour type 6, the image's pHYs) but several times faster: the rows are filtered and deflated
// in bands on `threads` threads (0: as many as the machine has, at most 8), the bands joined into
// one zlib stream. A saved frame at 1280x800 took QImageWriter a third of a second, more than
// drawing it. Empty when the image is not such an image (see canEncodeRgbaPng).
QByteArray encodeRgbaPng(const QImage &image, int threads = 0);

// Whether encodeRgbaPng writes the image with nothing QImageWriter would write lost: an 8-bit
// RGBA image without text or colour space.
bool canEncodeRgbaPng(const QImage &image);

} // namespace splat
