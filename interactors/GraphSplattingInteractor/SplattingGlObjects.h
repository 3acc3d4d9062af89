// The component's own OpenGL objects besides its programs and render targets: the colour-scale
// textures and the lighting quad's buffers, each with one owner that deletes it. The names live in
// the context group every view shares; a deleting owner needs one of its contexts current.
#pragma once

#include <GL/glew.h>

#include "engine/SplatSettings.h"

#include <vector>

namespace mrv {

// A 1D texture of a colour scale's texels (RGBA8, nearest, clamped to the edge). The name is
// made by the first upload and deleted by release() or the destructor.
class ColorScaleTexture {
public:
  ColorScaleTexture() = default;
  ~ColorScaleTexture() { release(); }
  ColorScaleTexture(const ColorScaleTexture &) = delete;
  ColorScaleTexture &operator=(const ColorScaleTexture &) = delete;

  void upload(const std::vector<splat::Rgba8> &texels);
  void release();
  // 0 before the first upload and after release().
  const GLuint &id() const { return id_; }

private:
  GLuint id_ = 0;
};

// The screen quad of the lighting pass in two static buffers: 8 vertices of 16 floats (position,
// texture coordinate, tangent, binormal, normal, padding) and the 12 indices of its front and
// back faces. Made when constructed, deleted with the object.
class LightingQuad {
public:
  LightingQuad();
  ~LightingQuad();
  LightingQuad(const LightingQuad &) = delete;
  LightingQuad &operator=(const LightingQuad &) = delete;

  // Points the vertex, normal and texture-coordinate arrays (sets 0, 3 and 4) into the vertex
  // buffer and enables them; unbindArrays() disables them and unbinds both buffers, leaving
  // client unit 0 active.
  void bindArrays() const;
  void draw() const;
  void unbindArrays() const;
  GLuint vertexBuffer() const { return vertices_; }
  GLuint indexBuffer() const { return indices_; }

private:
  GLuint vertices_ = 0, indices_ = 0;
};

} // namespace mrv
