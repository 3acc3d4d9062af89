/*
 * Draws a chain of bare full-target passes whose times serve as a lower bound for the real
 * splatting passes. The constructor compiles the shaders, creates the targets and lists the
 * passes; if the targets fail, it stops there with the pass list empty. runFrame then goes through
 * density, blur, reduction and colour mapping, followed by the optional diffuse pass and either
 * normal map and lighting or a plain display. Most passes read the textures in FloorInputs rather
 * than the result of the pass before, so each works on given content whatever the simplified
 * shaders wrote. Shaders read texture unit 0 as "t" and a second input from unit 1, and code that
 * switches units returns to unit 0.
 */
#include "BenchFloors.h"

#include "mrv/GlPixelPass.h"
#include "mrv/GlProfiler.h"
#include "mrv/GlShaderProgram.h"

#include <QGLFramebufferObject>

#include <cmath>
#include <sstream>

namespace bench {

namespace {

// With no vertex source the fixed-function vertex stage stays in use and supplies gl_TexCoord[0],
// which the fragment shaders here read.
std::unique_ptr<mrv::GlShaderProgram> program(const std::string &fragment, const std::string &vertex = "") {
  auto p = std::make_unique<mrv::GlShaderProgram>("");
  if (!vertex.empty()) p->addShaderFromSourceCode(mrv::Vertex, vertex);
  p->addShaderFromSourceCode(mrv::Fragment, fragment);
  p->build();
  return p;
}

// 2r + 1 taps along one axis, constant weights: the blur's fetches with none of its logic.
std::string blurSource(int radius, bool horizontal) {
  std::ostringstream s;
  s << "#version 120\nuniform sampler2D t;uniform float stepv;void main(){vec4 s=vec4(0.0);";
  // The taps are written out one by one, so the shader has no loop. Radius 5 gives 11 lines, each
  // weighted by 1/11, and the sum keeps the input's level.
  for (int i = -radius; i <= radius; ++i) {
    // A whole float prints without a decimal point, so the first horizontal tap reads
    // vec2(stepv*-5,0.0). GLSL 1.20 converts such integers implicitly, so the version line must
    // not go lower.
    s << "s+=texture2D(t,gl_TexCoord[0].st+vec2(" << (horizontal ? "stepv*" : "0.0,stepv*") << float(i)
      << (horizontal ? ",0.0" : "") << "))*" << 1.0 / (2 * radius + 1) << ";";
  }
  s << "gl_FragColor=s;}";
  return s.str();
}

// Fetches at distinct offsets around the pixel (a square window of 9 or 25, or 16 x 9 plus the
// centre for 145), summed into a normal.
std::string gradientSource(int fetches) {
  std::vector<std::pair<int, int>> offsets;
  // 16 columns (-8 to 8 without 0) times 9 rows make 144 offsets, and the centre added below makes
  // 145.
  if (fetches == 145) {
    for (int dx = -8; dx <= 8; ++dx)
      for (int dy = -4; dy <= 4; ++dy)
        if (dx != 0) offsets.emplace_back(dx, dy);
    offsets.emplace_back(0, 0);
  } else {
    // Radius 2 gives the 5 x 5 window; every other value falls back to 3 x 3, so 9 fetches.
    const int r = fetches == 25 ? 2 : 1;
    for (int dx = -r; dx <= r; ++dx)
      for (int dy = -r; dy <= r; ++dy) offsets.emplace_back(dx, dy);
  }
  std::ostringstream s;
  s << "#version 120\nuniform sampler2D t;uniform float sw;uniform float sh;void main(){vec2 g=vec2(0.0);";
  // Each height is weighted by its own offset, so equal heights on opposite sides cancel and a
  // slope remains. The centre adds nothing to the sum but still costs its fetch.
  for (auto [dx, dy] : offsets)
    s << "g+=vec2(" << float(dx) << "," << float(dy) << ")*texture2D(t,gl_TexCoord[0].st+vec2(sw*" << float(dx)
      << ",sh*" << float(dy) << ")).r;";
  // The unit normal is moved from -1..1 to 0..1 to fit an 8-bit target: flat ground, (0, 0, 1), is
  // stored as (0.5, 0.5, 1). The height travels along in alpha.
  s << "float h=texture2D(t,gl_TexCoord[0].st).r;gl_FragColor=vec4(normalize(vec3(g,1.0))*0.5+0.5,h);}";
  return s.str();
}

const char *copySource = "#version 120\nuniform sampler2D t;void main(){gl_FragColor=texture2D(t,gl_TexCoord[0].st);}";

// The red channel of the field is used directly as the coordinate in the one-dimensional colour
// table.
const char *lookupSource = "#version 120\nuniform sampler2D t;uniform sampler1D lut;"
                           "void main(){gl_FragColor=texture1D(lut,texture2D(t,gl_TexCoord[0].st).r);}";

// The lower bound of 1 avoids a division by zero where the density is 0; a density of 4 divides by
// 4.
const char *averageSource = "#version 120\nuniform sampler2D t;uniform sampler2D u;"
                            "void main(){gl_FragColor=texture2D(u,gl_TexCoord[0].st)/"
                            "max(1.0,texture2D(t,gl_TexCoord[0].st).r);}";

// Undoes the 0..1 packing of the normal's z and uses it as brightness: a stored 1.0 leaves the
// colour as it is, 0.5 or less turns it black. Alpha passes through.
const char *lightSource = "#version 120\nuniform sampler2D t;uniform sampler2D u;"
                          "void main(){vec4 n=texture2D(t,gl_TexCoord[0].st);vec4 d=texture2D(u,gl_TexCoord[0].st);"
                          "gl_FragColor=vec4(d.rgb*max(n.z*2.0-1.0,0.0),d.a);}";

// Maps the centre of an output pixel to the centre of the first of its four source texels. With
// side 8 the step is 0.125: pixel 1 has coordinate 0.1875, which becomes 0.3125, the centre of
// texel 2. The fragment shader adds one step to reach texel 3.
const char *halveVertex = "#version 120\nuniform float stepv;void main(){gl_Position=gl_ModelViewProjectionMatrix*"
                          "gl_Vertex;gl_TexCoord[0]=(gl_MultiTexCoord0-stepv/2.0)*2.0+stepv/2.0;}";

// Red carries the minimum and green the maximum of the four texels, so one chain of halvings finds
// both.
const char *halveSource = "#version 120\nuniform sampler2D t;uniform float stepv;void main(){vec2 p=gl_TexCoord[0].st;"
                          "vec4 a=texture2D(t,p);vec4 b=texture2D(t,p+vec2(stepv,0.0));"
                          "vec4 c=texture2D(t,p+vec2(0.0,stepv));vec4 d=texture2D(t,p+vec2(stepv,stepv));"
                          "gl_FragColor=vec4(min(min(a.r,b.r),min(c.r,d.r)),max(max(a.g,b.g),max(c.g,d.g)),0.0,0.0);}";

} // namespace

Floors::Floors(const FloorConfig &config) : cfg_(config) {
  const int w = cfg_.width, h = cfg_.height;
  side_ = mrv::SplattingRenderTargets::reductionSize(w, h);

  copy_ = program(copySource);
  blurH_ = program(blurSource(cfg_.blurRadius, true));
  blurV_ = program(blurSource(cfg_.blurRadius, false));
  halve_ = program(halveSource, halveVertex);
  lookup_ = program(lookupSource);
  average_ = program(averageSource);
  light_ = program(lightSource);
  // Stays null when no fetches are asked for. The normal map pass uses this program without a
  // check, so a configuration with bumpmap set needs a nonzero fetch count.
  if (cfg_.gradientFetches) gradient_ = program(gradientSource(cfg_.gradientFetches));

  failure_ = targets_.create(cfg_.widget, w, h);
  if (!failure_.empty()) return;
  // Both halves of the square start neutral, as the component leaves what it does not write.
  const mrv::SplattingTargetSet &t = targets_.get();
  // Saves the clear colour and the draw buffer, both changed below.
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  t.fboReduction->bind();
  // The largest float in red and its negative in green lose every comparison in the halving
  // shader, so texels outside the field cannot affect the minimum or maximum.
  glClearColor(3.4028235e38f, -3.4028235e38f, 0, 0);
  for (GLenum attachment : {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT}) {
    glDrawBuffer(attachment);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  t.fboReduction->release();
  glPopAttrib();

  // The names and their conditions must mirror the scopes opened in runFrame, where each appears
  // with "floor " in front.
  passes_ = {"density", "blur", "reduction", "colour mapping"};
  if (cfg_.bumpmap && cfg_.diffuse != "density") passes_.push_back("diffuse");
  if (cfg_.bumpmap) {
    passes_.push_back("normal map");
    passes_.push_back("lighting");
  } else {
    passes_.push_back("display");
  }
}

// Defined here because the header only forward-declares the shader class, and unique_ptr needs the
// complete type to delete it.
Floors::~Floors() = default;

// Binds to whichever texture unit is active, so callers must have unit 0 selected for the shader's
// "t".
void Floors::quad(GLuint tex, float w, float h) {
  glBindTexture(GL_TEXTURE_2D, tex);
  mrv::drawTexturedRectangle(w, h);
}

// The two constant-weight passes of the bound target: input through the horizontal pass into
// attachment 1 (firstPass), then the vertical pass into attachment 2, each after a clear.
void Floors::blurIntoAttachments1And2(GLuint input, GLuint firstPass) {
  const float fw = static_cast<float>(cfg_.width), fh = static_cast<float>(cfg_.height);
  blurH_->activate();
  blurH_->setUniformTextureSampler("t", 0);
  // One texel along the pass's own axis: the horizontal pass divides by the width, the vertical
  // one by the height.
  blurH_->setUniformFloat("stepv", 1.f / fw);
  glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
  glClear(GL_COLOR_BUFFER_BIT);
  quad(input, fw, fh);
  blurV_->activate();
  blurV_->setUniformTextureSampler("t", 0);
  blurV_->setUniformFloat("stepv", 1.f / fh);
  glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
  glClear(GL_COLOR_BUFFER_BIT);
  // firstPass has to be the texture behind attachment 1. Drawing now goes to attachment 2, so the
  // pass does not read the texture it is writing.
  quad(firstPass, fw, fh);
  blurV_->desactivate();
}

// Halvings of the reduction square from attachment 0, ping-ponging between its two textures,
// each level drawn over the w x h corner it occupies (the whole half square, or the ceiling
// of half the previous corner) with one texture coordinate per S drawing units; then the last
// level's texel read back. The square's pixel projection must be loaded.
void Floors::halvings(bool wholeSquare) {
  // Counts the halvings that bring the side down to one texel: 1024 gives 10. A side of 1 gives
  // none, and the read below then takes attachment 0, where "last" starts.
  int levels = 0;
  while ((1 << levels) < side_) ++levels;
  const mrv::SplattingTargetSet &t = targets_.get();
  const float S = static_cast<float>(side_);
  halve_->activate();
  halve_->setUniformTextureSampler("t", 0);
  halve_->setUniformFloat("stepv", 1.f / S);
  GLuint src = t.reductionTex1Id;
  GLenum dst = GL_COLOR_ATTACHMENT1_EXT, last = GL_COLOR_ATTACHMENT0_EXT;
  int w = wholeSquare ? side_ : cfg_.width, h = wholeSquare ? side_ : cfg_.height;
  for (int i = 0; i < levels; ++i) {
    // Rounding up keeps the last column or row of an odd size: 5 goes to 3, 2 and 1, where
    // rounding down would lose a texel and perhaps the extreme value in it.
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    glDrawBuffer(dst);
    glBindTexture(GL_TEXTURE_2D, src);
    // The coordinates span the same fraction of the square as the rectangle, and the vertex shader
    // then doubles them to reach the source level.
    mrv::drawTexturedRectangle(fw, fh, fw / S, fh / S);
    last = dst;
    // Remembers which texture was just read before src changes, so that source and destination
    // swap together and a level is never drawn into the texture it reads.
    const bool fromFirst = src == t.reductionTex1Id;
    src = fromFirst ? t.reductionTex2Id : t.reductionTex1Id;
    dst = fromFirst ? GL_COLOR_ATTACHMENT0_EXT : GL_COLOR_ATTACHMENT1_EXT;
  }
  halve_->desactivate();
  // The value is not used further; reading into client memory makes the caller wait for the whole
  // chain, as a real reduction must.
  float texel[4];
  glReadBuffer(last);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, texel);
}

void Floors::runSquareReduction(const FloorInputs &in) {
  const mrv::SplattingTargetSet &t = targets_.get();
  const float fw = static_cast<float>(cfg_.width), fh = static_cast<float>(cfg_.height);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  {
    mrv::GlProfileScope scope("floor reduction square");
    t.fboReduction->bind();
    mrv::loadPixelProjection(side_, side_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // The full-square chain also reads the part the field does not cover, so that part is made
    // neutral on each run before the field is copied into its corner.
    glClearColor(3.4028235e38f, -3.4028235e38f, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    copy_->activate();
    copy_->setUniformTextureSampler("t", 0);
    quad(in.field, fw, fh);
    halvings(true);
    t.fboReduction->release();
  }
  glPopAttrib();
}

void Floors::runFrame(const FloorInputs &in) {
  const mrv::SplattingTargetSet &t = targets_.get();
  const int w = cfg_.width, h = cfg_.height;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // The attribute stack does not hold the matrices, so projection and modelview are pushed
  // separately and popped at the end.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // With depth, stencil and blending off, each pass writes its pixels once and reads nothing back
  // from the target.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);

  {
    // Density: every pixel of the float target written once.
    mrv::GlProfileScope scope("floor density");
    t.fboDensityAndSplatField->bind();
    mrv::loadPixelProjection(w, h);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glClear(GL_COLOR_BUFFER_BIT);
    copy_->activate();
    copy_->setUniformTextureSampler("t", 0);
    quad(in.density, fw, fh);
    copy_->desactivate();
    t.fboDensityAndSplatField->release();
  }
  {
    mrv::GlProfileScope scope("floor blur");
    t.fboDensityAndSplatField->bind();
    mrv::loadPixelProjection(w, h);
    // The input texture is blurred, not the copy just drawn into attachment 0.
    blurIntoAttachments1And2(in.density, t.splatFieldFirstPassTexId);
    t.fboDensityAndSplatField->release();
  }
  // One of the frame's two waits. It also keeps unfinished blur work from being timed under the
  // reduction scope.
  glFinish();
  {
    mrv::GlProfileScope scope("floor reduction");
    t.fboReduction->bind();
    mrv::loadPixelProjection(side_, side_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // No clear is needed before this copy: it overwrites the whole corner, and the rest was made
    // neutral by the constructor.
    copy_->activate();
    copy_->setUniformTextureSampler("t", 0);
    quad(in.field, fw, fh);
    halvings(false);
    t.fboReduction->release();
  }
  // Leaves the framebuffer bound on return, so the caller can draw more into it and must release
  // it itself.
  auto lookupInto = [&](GLenum attachment, GLuint source) {
    t.fboDiffuseHeightAndNormalMap->bind();
    mrv::loadPixelProjection(w, h);
    glDrawBuffer(attachment);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, in.colorScale);
    // quad binds to the active unit, so unit 0 has to be selected again or the source would end up
    // on the colour table's unit.
    glActiveTexture(GL_TEXTURE0);
    lookup_->activate();
    lookup_->setUniformTextureSampler("t", 0);
    lookup_->setUniformTextureSampler("lut", 1);
    quad(source, fw, fh);
    lookup_->desactivate();
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_1D);
    glActiveTexture(GL_TEXTURE0);
  };
  {
    mrv::GlProfileScope scope("floor colour mapping");
    lookupInto(GL_COLOR_ATTACHMENT0_EXT, in.field);
    t.fboDiffuseHeightAndNormalMap->release();
  }
  // Must stay the same condition as in the constructor's pass list. Any value but "density" gets
  // the two blur passes; "mean" has the dividing pass in front of them.
  if (cfg_.bumpmap && cfg_.diffuse != "density") {
    mrv::GlProfileScope scope("floor diffuse");
    t.fboColorSplatting->bind();
    mrv::loadPixelProjection(w, h);
    if (cfg_.diffuse == "mean") {
      glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
      glClear(GL_COLOR_BUFFER_BIT);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, in.field);
      glActiveTexture(GL_TEXTURE0);
      average_->activate();
      average_->setUniformTextureSampler("t", 0);
      average_->setUniformTextureSampler("u", 1);
      quad(in.density, fw, fh);
      average_->desactivate();
    }
    blurIntoAttachments1And2(t.edgesRenderingTexId, t.colorSplattingFirstPassTexId);
    t.fboColorSplatting->release();
  }
  if (cfg_.bumpmap) {
    {
      mrv::GlProfileScope scope("floor normal map");
      // Writes the height map to attachment 1. The gradient then reads that texture while drawing
      // to attachment 2 of the same framebuffer, so this pass does depend on the one before it.
      lookupInto(GL_COLOR_ATTACHMENT1_EXT, in.field);
      glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
      glClear(GL_COLOR_BUFFER_BIT);
      gradient_->activate();
      gradient_->setUniformTextureSampler("t", 0);
      gradient_->setUniformFloat("sw", 1.f / fw);
      gradient_->setUniformFloat("sh", 1.f / fh);
      quad(t.heightMapTexId, fw, fh);
      gradient_->desactivate();
      t.fboDiffuseHeightAndNormalMap->release();
    }
    mrv::GlProfileScope scope("floor lighting");
    mrv::loadPixelProjection(w, h);
    // The framebuffer object is released by now, so this draws into the view itself, laid over its
    // content by alpha as the final composition would be.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    // Colour and normal come from the inputs, not from the maps drawn above, so the lighting cost
    // does not depend on the simplified shaders' output.
    glBindTexture(GL_TEXTURE_2D, in.diffuse);
    glActiveTexture(GL_TEXTURE0);
    light_->activate();
    light_->setUniformTextureSampler("t", 0);
    light_->setUniformTextureSampler("u", 1);
    quad(in.normal, fw, fh);
    light_->desactivate();
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  } else {
    mrv::GlProfileScope scope("floor display");
    mrv::loadPixelProjection(w, h);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    copy_->activate();
    copy_->setUniformTextureSampler("t", 0);
    quad(in.diffuse, fw, fh);
    copy_->desactivate();
  }
  // The frame's clear of the view before its last pass, here after it: a time-elapsed query
  // that starts right after a full clear reports almost nothing on llvmpipe.
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The second wait: all drawing is finished before the function returns, so a clock around the
  // call covers the work itself.
  glFinish();
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  // Comes after the matrix pops because it also restores the matrix mode they change.
  glPopAttrib();
}

} // namespace bench
