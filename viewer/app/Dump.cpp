#include "app/Dump.h"

#include "GraphSplattingInteractorComponent.h"
#include "mrv/GlMainWidget.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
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

// The first failure of a set, its message and the exit status that suits it.
QString setError(const AtomicFileSet &set, int *exitCode) {
  if (exitCode) *exitCode = set.status().exitCode();
  return set.status().error;
}

bool stageImage(AtomicFileSet &set, const QString &path, const QImage &img) {
  if (!set.status().ok()) return false;
  QString why;
  const QByteArray png = encodePng(img, &why);
  if (png.isEmpty()) return set.reject(QStringLiteral("%1: %2").arg(path, why));
  return set.stage(path, png);
}

QJsonValue finiteOrNull(float v) { return std::isfinite(v) ? QJsonValue(double(v)) : QJsonValue(); }

// A float map of the frame as .npy, refused when the texture no longer has the frame's size.
bool stageFloatMap(AtomicFileSet &set, const QString &path, GLuint texture, const Component::FrameInfo &info) {
  if (!set.status().ok()) return false;
  const TextureFloats img = readTextureFloat(texture);
  if (img.width != info.width || img.height != info.height)
    return set.reject(QStringLiteral("%1: the texture is %2x%3, the frame %4x%5")
                          .arg(path)
                          .arg(img.width)
                          .arg(img.height)
                          .arg(info.width)
                          .arg(info.height));
  return stageNpy(set, path, img.rgba.data(), img.height, img.width, 4);
}

// A one-value map of the CPU engine as the GL targets hold it: the value in all four channels,
// row 0 at the top.
TextureFloats rgbaOf(const splat::FloatImage &map) {
  TextureFloats img;
  img.width = map.width;
  img.height = map.height;
  img.rgba.resize(size_t(map.width) * size_t(map.height) * 4);
  for (int y = 0; y < map.height; ++y) {
    const float *src = map.row(map.height - 1 - y);
    float *dst = &img.rgba[size_t(y) * size_t(map.width) * 4];
    for (int x = 0; x < map.width; ++x)
      for (int k = 0; k < 4; ++k) dst[x * 4 + k] = src[x];
  }
  return img;
}

bool stageCpuMap(AtomicFileSet &set, const QString &path, const splat::FloatImage &map) {
  if (!set.status().ok()) return false;
  const TextureFloats img = rgbaOf(map);
  return stageNpy(set, path, img.rgba.data(), img.height, img.width, 4);
}

// The field the colours were mapped from, whichever engine drew the frame.
bool stageField(AtomicFileSet &set, const QString &path, const Component &component) {
  if (const splat::Frame *f = component.cpuFrame()) return stageCpuMap(set, path, f->field);
  return stageFloatMap(set, path, component.texture(Component::Texture::Field), component.lastFrame());
}

} // namespace

bool stageImageFile(AtomicFileSet &set, const QString &path, const QImage &image) { return stageImage(set, path, image); }

bool stageEngineMap(AtomicFileSet &set, const QString &path, const splat::FloatImage &map) {
  return stageCpuMap(set, path, map);
}

QImage imageOf(const splat::Rgba8Image &image) {
  if (image.empty()) return {};
  QImage img(image.width, image.height, QImage::Format_RGBA8888);
  if (img.isNull()) return {};
  for (int y = 0; y < image.height; ++y)
    std::memcpy(img.scanLine(y), image.row(image.height - 1 - y), size_t(image.width) * 4);
  return img;
}

QImage colorScaleImage(const std::vector<splat::Rgba8> &texels) {
  QImage img(int(texels.size()), 1, QImage::Format_RGBA8888);
  if (!texels.empty()) std::memcpy(img.scanLine(0), texels.data(), texels.size() * 4);
  return img;
}

NpyLayout npyLayout(qint64 height, qint64 width, qint64 channels) {
  NpyLayout layout;
  if (height < 0 || width < 0 || channels < 0) {
    layout.error = QStringLiteral("negative array shape (%1, %2, %3)").arg(height).arg(width).arg(channels);
    return layout;
  }
  quint64 elements = 0, bytes = 0;
  // Bounded by what a size_t and a file offset can hold; no element count reaches it in practice.
  const quint64 limit = std::min<quint64>(std::numeric_limits<size_t>::max(), quint64(1) << 62);
  if (__builtin_mul_overflow(quint64(height), quint64(width), &elements) ||
      __builtin_mul_overflow(elements, quint64(channels), &elements) ||
      __builtin_mul_overflow(elements, quint64(sizeof(float)), &bytes) || bytes > limit) {
    layout.error = QStringLiteral("array of shape (%1, %2, %3) too large to write").arg(height).arg(width).arg(channels);
    return layout;
  }
  layout.elements = elements;
  layout.bodyBytes = bytes;

  QByteArray text = QStringLiteral("{'descr': '<f4', 'fortran_order': False, 'shape': (%1, %2, %3), }")
                        .arg(height)
                        .arg(width)
                        .arg(channels)
                        .toLatin1();
  // Magic (6) + version (2) + length (2) + text, padded with spaces to a multiple of 64 and
  // ending in a newline, as NumPy writes it.
  const int unpadded = 10 + text.size() + 1;
  text.append(QByteArray((64 - unpadded % 64) % 64, ' '));
  text.append('\n');
  layout.header = QByteArray("\x93NUMPY\x01\x00", 8);
  const quint16 len = qToLittleEndian(static_cast<quint16>(text.size()));
  layout.header.append(reinterpret_cast<const char *>(&len), 2);
  layout.header.append(text);
  return layout;
}

bool stageNpy(AtomicFileSet &set, const QString &path, const float *data, qint64 height, qint64 width,
              qint64 channels) {
  const NpyLayout layout = npyLayout(height, width, channels);
  if (!layout.ok()) return set.reject(QStringLiteral("%1: %2").arg(path, layout.error), EFBIG);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  return set.stage(path, {layout.header, ByteSpan(reinterpret_cast<const char *>(data), size_t(layout.bodyBytes))});
#else
  std::vector<char> body(size_t(layout.bodyBytes));
  for (size_t i = 0; i < size_t(layout.elements); ++i) {
    const quint32 bits = qToLittleEndian(*reinterpret_cast<const quint32 *>(&data[i]));
    std::memcpy(body.data() + i * 4, &bits, 4);
  }
  return set.stage(path, {layout.header, ByteSpan(body.data(), body.size())});
#endif
}

WriteStatus writeNpy(const QString &path, const float *data, qint64 height, qint64 width, qint64 channels) {
  AtomicFileSet set;
  if (stageNpy(set, path, data, height, width, channels)) set.commit();
  return set.status();
}

TextureFloats readTextureFloat(GLuint texture) {
  TextureFloats img;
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
  // QImage refuses what its int sizes cannot hold; reading into it would write nowhere.
  if (img.isNull()) return {};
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
  if (img.isNull()) return {};
  glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
  return img;
}

QImage opaqueImage(QImage image) {
  QImage out = image.format() == QImage::Format_RGBA8888 ? std::move(image)
                                                         : image.convertToFormat(QImage::Format_RGBA8888);
  // Bytes R, G, B, A: alpha is the last byte of each 32-bit pixel, whatever the byte order.
  const quint32 alpha = qToBigEndian(quint32(0xff));
  for (int y = 0; y < out.height(); ++y) {
    quint32 *row = reinterpret_cast<quint32 *>(out.scanLine(y)); // scan lines are 32-bit aligned
    for (int x = 0; x < out.width(); ++x) row[x] |= alpha;
  }
  return out;
}

const std::vector<QString> &dumpFileNames() {
  static const std::vector<QString> names{"density.npy", "field.npy",  "colorscale.png", "diffuse.png", "height.png",
                                          "normal.png",  "colorsplat.png", "frame.png",  "frame.json"};
  return names;
}

QString writeDump(const QString &dirPath, mrv::GlMainWidget *widget, const Component &component, const QImage &frame,
                  const QJsonObject &settings, int *exitCode, AtomicFileSet *alongside) {
  if (exitCode) *exitCode = kExitWriteIoError;
  const Component::FrameInfo &info = component.lastFrame();
  if (!info.drawn) return QStringLiteral("--dump %1: the splatting has not drawn a frame").arg(dirPath);
  const QDir dir(dirPath);
  auto path = [&](const QString &name) { return dir.filePath(name); };

  AtomicFileSet own;
  AtomicFileSet &set = alongside ? *alongside : own;
  std::vector<QString> written;
  auto image = [&](const QString &name, const QImage &img) {
    stageImage(set, path(name), img);
    written.push_back(name);
  };

  const splat::Frame *cpu = component.cpuFrame();
  if (cpu) {
    stageCpuMap(set, path("density.npy"), cpu->density);
    stageCpuMap(set, path("field.npy"), cpu->field);
    written.push_back("density.npy");
    written.push_back("field.npy");
    image("colorscale.png", colorScaleImage(component.lastFrameValue().settings.colorScale));
    image("diffuse.png", imageOf(cpu->diffuse));
    if (info.bumpmapped) {
      image("height.png", imageOf(cpu->heightMap));
      image("normal.png", imageOf(cpu->normalMap));
    }
    if (info.graphColors) image("colorsplat.png", imageOf(cpu->colorSplat));
  } else {
    widget->makeCurrent();
    const std::pair<const char *, Component::Texture> floatMaps[] = {{"density.npy", Component::Texture::Density},
                                                                     {"field.npy", Component::Texture::Field}};
    for (const auto &[name, which] : floatMaps) {
      stageFloatMap(set, path(name), component.texture(which), info);
      written.push_back(name);
    }
    image("colorscale.png", read1DTextureImage(component.texture(Component::Texture::ColorScale)));
    image("diffuse.png", readTextureImage(component.texture(Component::Texture::Diffuse)));
    if (info.bumpmapped) {
      image("height.png", readTextureImage(component.texture(Component::Texture::Height)));
      image("normal.png", readTextureImage(component.texture(Component::Texture::Normal)));
    }
    if (info.graphColors) image("colorsplat.png", readTextureImage(component.texture(Component::Texture::ColorSplat)));
  }
  image("frame.png", frame);

  const mrv::Color bg = widget->getScene()->getBackgroundColor();
  QJsonObject json{{"width", info.width},
                   {"height", info.height},
                   {"min", finiteOrNull(info.min)},
                   {"max", finiteOrNull(info.max)},
                   {"background", QJsonArray{bg.getR(), bg.getG(), bg.getB(), bg.getA()}},
                   {"radius", info.radius},
                   {"settings", settings},
                   {"engine", cpu ? "cpu" : "gl"}};
  // The camera, so that other renderers (the Python module) can draw into the same pixels.
  const splat::FrameValue &value = component.lastFrameValue();
  QJsonArray projection, modelview, viewport;
  for (float v : value.inputs.projection) projection.push_back(double(v));
  for (float v : value.inputs.modelview) modelview.push_back(double(v));
  for (int v : value.inputs.viewport) viewport.push_back(v);
  json.insert("camera", QJsonObject{{"projection", projection}, {"modelview", modelview}, {"viewport", viewport}});
  // Only a weighted frame says so: an unweighted one's summary stays as it was.
  if (!info.weight.empty()) {
    json.insert("weight", QString::fromStdString(info.weight));
    json.insert("skippedWeights", static_cast<qint64>(info.skippedWeights));
  }
  set.stage(path("frame.json"), QJsonDocument(json).toJson(QJsonDocument::Indented));
  written.push_back("frame.json");

  if (!set.commit()) return setError(set, exitCode);
  // Only now that the new frame is whole: the files of an earlier frame this one has not.
  for (const QString &name : dumpFileNames())
    if (std::find(written.begin(), written.end(), name) == written.end() && dir.exists(name)) QFile::remove(path(name));
  if (exitCode) *exitCode = 0;
  return {};
}

std::pair<QString, QString> fieldExportPaths(const QString &path) {
  QString base = path;
  if (base.endsWith(QLatin1String(".npy"), Qt::CaseInsensitive)) base.chop(4);
  return {base + QStringLiteral(".npy"), base + QStringLiteral(".png")};
}

QString writeFieldExport(const QString &npyPath, const QString &pngPath, mrv::GlMainWidget *widget,
                         const Component &component, const QImage &picture, int *exitCode) {
  if (exitCode) *exitCode = kExitWriteIoError;
  const Component::FrameInfo &info = component.lastFrame();
  if (!info.drawn) return QStringLiteral("%1: the splatting has not drawn a frame").arg(npyPath);
  if (!component.cpuFrame()) widget->makeCurrent();
  AtomicFileSet set;
  stageField(set, npyPath, component);
  stageImage(set, pngPath, picture);
  if (!set.commit()) return setError(set, exitCode);
  if (exitCode) *exitCode = 0;
  return {};
}

} // namespace splat
