#include "SplattingGlObjects.h"

namespace mrv {

namespace {

const GLsizei vsize = 64;
const float quad_verts[128] = {
    -1, 1,  0, 1, 0, 1, 1,  0, 0, 0, -1, 0, 0, 0, 1,  1, //
    -1, -1, 0, 1, 0, 0, 1,  0, 0, 0, -1, 0, 0, 0, 1,  1, //
    1,  1,  0, 1, 1, 1, 1,  0, 0, 0, -1, 0, 0, 0, 1,  1, //
    1,  -1, 0, 1, 1, 0, 1,  0, 0, 0, -1, 0, 0, 0, 1,  1, //
    1,  -1, 0, 1, 1, 0, -1, 0, 0, 0, 1,  0, 0, 0, -1, 1, //
    -1, -1, 0, 1, 0, 0, -1, 0, 0, 0, 1,  0, 0, 0, -1, 1, //
    1,  1,  0, 1, 1, 1, -1, 0, 0, 0, 1,  0, 0, 0, -1, 1, //
    -1, 1,  0, 1, 0, 1, -1, 0, 0, 0, 1,  0, 0, 0, -1, 1, //
};
const GLushort quad_indices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};

const void *offset(int bytes) { return reinterpret_cast<const void *>(static_cast<std::size_t>(bytes)); }

} // namespace

void ColorScaleTexture::upload(const std::vector<splat::Rgba8> &texels) {
  if (!id_) glGenTextures(1, &id_);
  glEnable(GL_TEXTURE_1D);
  glBindTexture(GL_TEXTURE_1D, id_);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, static_cast<GLsizei>(texels.size()), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texels.data());
  glDisable(GL_TEXTURE_1D);
}

void ColorScaleTexture::release() {
  if (id_) glDeleteTextures(1, &id_);
  id_ = 0;
}

// The buffer bindings are left as they were: this runs inside a frame whose host state is saved
// only by the attribute stacks, which do not hold them.
LightingQuad::LightingQuad() {
  GLint array = 0, element = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &element);
  glGenBuffers(1, &vertices_);
  glBindBuffer(GL_ARRAY_BUFFER, vertices_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(quad_verts), quad_verts, GL_STATIC_DRAW);
  glGenBuffers(1, &indices_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(quad_indices), quad_indices, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(element));
}

LightingQuad::~LightingQuad() {
  glDeleteBuffers(1, &vertices_);
  glDeleteBuffers(1, &indices_);
}

void LightingQuad::bindArrays() const {
  glBindBuffer(GL_ARRAY_BUFFER, vertices_);
  glVertexPointer(4, GL_FLOAT, vsize, offset(0));
  glNormalPointer(GL_FLOAT, vsize, offset(48));
  glClientActiveTexture(GL_TEXTURE4);
  glTexCoordPointer(3, GL_FLOAT, vsize, offset(36));
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE3);
  glTexCoordPointer(3, GL_FLOAT, vsize, offset(24));
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glTexCoordPointer(2, GL_FLOAT, vsize, offset(16));
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
}

void LightingQuad::draw() const {
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
  glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, offset(0));
}

void LightingQuad::unbindArrays() const {
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glClientActiveTexture(GL_TEXTURE4);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE3);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

} // namespace mrv
