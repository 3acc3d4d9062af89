// Writing a rendered frame's intermediate maps to files: NumPy arrays of the float maps, PNG
// images of the others, and a JSON summary.
#pragma once

#include "core/AtomicWrite.h"

#include "engine/PostImages.h"

#include <GL/glew.h>

#include <QImage>
#include <QJsonObject>
#include <QString>

#include <utility>
#include <vector>

namespace mrv {
class GlMainWidget;
class GraphSplattingInteractorComponent;
} // namespace mrv

namespace splat {

// An RGBA float image, row 0 at the top.
struct TextureFloats {
  int width = 0, height = 0;
  std::vector<float> rgba;
};

// The header of a NumPy .npy (format 1.0) file of dtype '<f4' and shape (height, width,
// channels), and the size of the data after it. Sizes in 64 bits: the body is refused (error
// set) when it does not fit in memory's address range, never wrapped.
struct NpyLayout {
  QByteArray header; // magic, version, length and the padded text
  quint64 elements = 0;
  quint64 bodyBytes = 0;
  QString error;
  bool ok() const { return error.isEmpty(); }
};
NpyLayout npyLayout(qint64 height, qint64 width, qint64 channels);

// Writes such a file through the atomic writer.
WriteStatus writeNpy(const QString &path, const float *data, qint64 height, qint64 width, qint64 channels);
// Stages it into a set of files replaced together.
bool stageNpy(AtomicFileSet &set, const QString &path, const float *data, qint64 height, qint64 width,
              qint64 channels);

// Read-back of 2D textures of the current context, flipped so that row 0 is the top row.
TextureFloats readTextureFloat(GLuint texture);
QImage readTextureImage(GLuint texture);
// A 1D RGBA texture as a one-row image.
QImage read1DTextureImage(GLuint texture);

// A CPU engine image (row 0 at the bottom) as a top-row-first image, and colour-scale texels as a
// one-row image.
QImage imageOf(const splat::Rgba8Image &image);
QImage colorScaleImage(const std::vector<splat::Rgba8> &texels);
// Stages into a set of files replaced together: an image as PNG; an engine map (row 0 at the
// bottom) as the dump's .npy, the value in all four channels, row 0 at the top.
bool stageImageFile(AtomicFileSet &set, const QString &path, const QImage &image);
bool stageEngineMap(AtomicFileSet &set, const QString &path, const splat::FloatImage &map);

// The image as the screen shows it: the view's frame keeps the alpha its passes wrote (the
// splatting clears to alpha 0), which a window ignores but an image viewer would not. An image
// of that format held nowhere else (a temporary) is made opaque in place, without a copy.
QImage opaqueImage(QImage image);

// The file names a dump may write; a dump removes those it does not write this time, so that a
// folder never mixes two frames.
const std::vector<QString> &dumpFileNames();

// Writes the splatting's last frame into dir (which must exist): density.npy, field.npy,
// colorscale.png, diffuse.png, height.png and normal.png when bump mapped, colorsplat.png when
// graph colours were used, frame.png (the given frame) and frame.json. Every file is written
// beside its target first and replaced only once all were written, so that a failed dump leaves
// the previous one whole. Makes the widget's context current. Returns an error message, or an
// empty string on success; *exitCode, when given, gets the status that suits the failure.
// Files already staged in `alongside` (the --render picture) are replaced with the dump's.
QString writeDump(const QString &dir, mrv::GlMainWidget *widget, const mrv::GraphSplattingInteractorComponent &component,
                  const QImage &frame, const QJsonObject &settings, int *exitCode = nullptr,
                  AtomicFileSet *alongside = nullptr);

// The files File > Export field writes for a chosen path: BASE.npy and BASE.png, BASE being the
// path without its ".npy" suffix (any case).
std::pair<QString, QString> fieldExportPaths(const QString &path);

// Writes the component's last field to npyPath in the layout of the dump's field.npy, and the
// picture of the same frame to pngPath, both or neither. Makes the widget's context current.
// Returns an error message, or an empty string on success.
QString writeFieldExport(const QString &npyPath, const QString &pngPath, mrv::GlMainWidget *widget,
                         const mrv::GraphSplattingInteractorComponent &component, const QImage &picture,
                         int *exitCode = nullptr);

} // namespace splat
