#include "app/Dump.h"

#include "GraphSplattingInteractorComponent.h"
#include "mrv/GlMainWidget.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace splat {

namespace {

using Component = mrv::GraphSplattingInteractorComponent;

// Keeps the caller's texture binding and pixel packing.
class TextureReadScope {
public:
  explicit TextureReadScope(GLenum target, GLuint texture) {
    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindTexture(target, texture);
  }
  ~TextureReadScope() {
    glPopClientAttrib();
    glPopAttrib();
  }
};

void textureSize(GLenum target, int &w, int &h) {
  GLint gw = 0, gh = 0;
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &gw);
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &gh);
  w = gw;
  h = gh;
}

QString writeImage(const QString &path, const QImage &img) {
  if (img.isNull()) return QStringLiteral("%1: nothing to write").arg(path);
  if (!img.save(path, "PNG")) return QStringLiteral("%1: cannot write the image").arg(path);
  return {};
}

QJsonValue finiteOrNull(float v) { return std::isfinite(v) ? QJsonValue(double(v)) : QJsonValue(); }

// A float map of the frame as .npy, refused when the texture no longer has the frame's size.
QString writeFloatMap(const QString &path, GLuint texture, const Component::FrameInfo &info) {
  const FloatImage img = readTextureFloat(texture);
  if (img.width != info.width || img.height != info.height)
    return QStringLiteral("%1: the texture is %2x%3, the frame %4x%5")
        .arg(path)
        .arg(img.width)
        .arg(img.height)
        .arg(info.width)
        .arg(info.height);
  return writeNpy(path, img.rgba.data(), img.height, img.width, 4);
}

} // namespace

QString writeNpy(const QString &path, const float *data, int height, int width, int channels) {
  QByteArray header = QStringLiteral("{'descr': '<f4', 'fortran_order': False, 'shape': (%1, %2, %3), }")
                          .arg(height)
                          .arg(width)
                          .arg(channels)
                          .toLatin1();
  // Magic (6) + version (2) + length (2) + header, padded with spaces to a multiple of 64 and
  // ending in a newline, as NumPy writes it.
  const int unpadded = 10 + header.size() + 1;
  header.append(QByteArray((64 - unpadded % 64) % 64, ' '));
  header.append('\n');
  QByteArray out("\x93NUMPY\x01\x00", 8);
  const quint16 len = qToLittleEndian(static_cast<quint16>(header.size()));
  out.append(reinterpret_cast<const char *>(&len), 2);
  out.append(header);
  const size_t count = size_t(height) * size_t(width) * size_t(channels);
  QByteArray body(int(count * 4), Qt::Uninitialized);
  for (size_t i = 0; i < count; ++i) {
    const quint32 bits = qToLittleEndian(*reinterpret_cast<const quint32 *>(&data[i]));
    std::memcpy(body.data() + i * 4, &bits, 4);
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || file.write(body) != body.size() ||
      !file.commit())
    return QStringLiteral("%1: cannot write: %2").arg(path, file.errorString());
  return {};
}

FloatImage readTextureFloat(GLuint texture) {
  FloatImage img;
  if (!texture) return img;
  TextureReadScope scope(GL_TEXTURE_2D, texture);
  textureSize(GL_TEXTURE_2D, img.width, img.height);
  const size_t row = size_t(img.width) * 4;
  std::vector<float> bottomUp(row * size_t(img.height));
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, bottomUp.data());
  img.rgba.resize(bottomUp.size());
  for (int y = 0; y < img.height; ++y)
    std::memcpy(&img.rgba[size_t(y) * row], &bottomUp[size_t(img.height - 1 - y) * row], row * sizeof(float));
  return img;
}

QImage readTextureImage(GLuint texture) {
  if (!texture) return {};
  TextureReadScope scope(GL_TEXTURE_2D, texture);
  int w = 0, h = 0;
  textureSize(GL_TEXTURE_2D, w, h);
  if (w <= 0 || h <= 0) return {};
  QImage img(w, h, QImage::Format_RGBA8888);
  // QImage rows are 4-byte aligned, so RGBA rows are packed as GL writes them.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
  return img.mirrored();
}

QImage read1DTextureImage(GLuint texture) {
  if (!texture) return {};
  TextureReadScope scope(GL_TEXTURE_1D, texture);
  GLint w = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH, &w);
  if (w <= 0) return {};
  QImage img(w, 1, QImage::Format_RGBA8888);
  glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
  return img;
}

QImage opaqueImage(const QImage &image) {
  QImage out = image.convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < out.height(); ++y) {
    uchar *row = out.scanLine(y);
    for (int x = 0; x < out.width(); ++x) row[4 * x + 3] = 255;
  }
  return out;
}

const std::vector<QString> &dumpFileNames() {
  static const std::vector<QString> names{"density.npy", "field.npy",  "colorscale.png", "diffuse.png", "height.png",
                                          "normal.png",  "colorsplat.png", "frame.png",  "frame.json"};
  return names;
}

QString writeDump(const QString &dirPath, mrv::GlMainWidget *widget, const Component &component, const QImage &frame,
                  const QJsonObject &settings) {
  const Component::FrameInfo &info = component.lastFrame();
  if (!info.drawn) return QStringLiteral("--dump %1: the splatting has not drawn a frame").arg(dirPath);
  const QDir dir(dirPath);
  auto path = [&](const QString &name) { return dir.filePath(name); };

  std::vector<QString> written;
  QString error;
  auto note = [&](const QString &name, const QString &result) {
    if (error.isEmpty()) error = result;
    written.push_back(name);
  };

  widget->makeCurrent();
  const std::pair<const char *, Component::Texture> floatMaps[] = {{"density.npy", Component::Texture::Density},
                                                                   {"field.npy", Component::Texture::Field}};
  for (const auto &[name, which] : floatMaps) note(name, writeFloatMap(path(name), component.texture(which), info));

  note("colorscale.png", writeImage(path("colorscale.png"), read1DTextureImage(component.texture(Component::Texture::ColorScale))));
  note("diffuse.png", writeImage(path("diffuse.png"), readTextureImage(component.texture(Component::Texture::Diffuse))));
  if (info.bumpmapped) {
    note("height.png", writeImage(path("height.png"), readTextureImage(component.texture(Component::Texture::Height))));
    note("normal.png", writeImage(path("normal.png"), readTextureImage(component.texture(Component::Texture::Normal))));
  }
  if (info.graphColors)
    note("colorsplat.png",
         writeImage(path("colorsplat.png"), readTextureImage(component.texture(Component::Texture::ColorSplat))));
  note("frame.png", writeImage(path("frame.png"), frame));

  const mrv::Color bg = widget->getScene()->getBackgroundColor();
  QJsonObject json{{"width", info.width},
                   {"height", info.height},
                   {"min", finiteOrNull(info.min)},
                   {"max", finiteOrNull(info.max)},
                   {"background", QJsonArray{bg.getR(), bg.getG(), bg.getB(), bg.getA()}},
                   {"settings", settings}};
  QSaveFile file(path("frame.json"));
  const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Indented);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    note("frame.json", QStringLiteral("%1: cannot write: %2").arg(path("frame.json"), file.errorString()));
  else
    note("frame.json", {});

  for (const QString &name : dumpFileNames())
    if (std::find(written.begin(), written.end(), name) == written.end() && dir.exists(name)) QFile::remove(path(name));
  return error;
}

std::pair<QString, QString> fieldExportPaths(const QString &path) {
  QString base = path;
  if (base.endsWith(QLatin1String(".npy"), Qt::CaseInsensitive)) base.chop(4);
  return {base + QStringLiteral(".npy"), base + QStringLiteral(".png")};
}

QString writeFieldExport(const QString &npyPath, const QString &pngPath, mrv::GlMainWidget *widget,
                         const Component &component, const QImage &picture) {
  const Component::FrameInfo &info = component.lastFrame();
  if (!info.drawn) return QStringLiteral("%1: the splatting has not drawn a frame").arg(npyPath);
  widget->makeCurrent();
  if (QString e = writeFloatMap(npyPath, component.texture(Component::Texture::Field), info); !e.isEmpty()) return e;
  return writeImage(pngPath, picture);
}

} // namespace splat
