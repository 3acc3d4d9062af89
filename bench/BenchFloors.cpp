#include "BenchFloors.h"

#include "GraphSplattingShaders.h"

#include "mrv/GlProfiler.h"
#include "mrv/GlShaderProgram.h"

#include <QGLFramebufferObject>

#include <cmath>
#include <sstream>

namespace bench {

namespace {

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
  for (int i = -radius; i <= radius; ++i) {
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
  if (fetches == 145) {
    for (int dx = -8; dx <= 8; ++dx)
      for (int dy = -4; dy <= 4; ++dy)
        if (dx != 0) offsets.emplace_back(dx, dy);
    offsets.emplace_back(0, 0);
  } else {
    const int r = fetches == 25 ? 2 : 1;
    for (int dx = -r; dx <= r; ++dx)
      for (int dy = -r; dy <= r; ++dy) offsets.emplace_back(dx, dy);
  }
  std::ostringstream s;
  s << "#version 120\nuniform sampler2D t;uniform float sw;uniform float sh;void main(){vec2 g=vec2(0.0);";
  for (auto [dx, dy] : offsets)
    s << "g+=vec2(" << float(dx) << "," << float(dy) << ")*texture2D(t,gl_TexCoord[0].st+vec2(sw*" << float(dx)
      << ",sh*" << float(dy) << ")).r;";
  s << "float h=texture2D(t,gl_TexCoord[0].st).r;gl_FragColor=vec4(normalize(vec3(g,1.0))*0.5+0.5,h);}";
  return s.str();
}

const char *copySource = "#version 120\nuniform sampler2D t;void main(){gl_FragColor=texture2D(t,gl_TexCoord[0].st);}";

const char *lookupSource = "#version 120\nuniform sampler2D t;uniform sampler1D lut;"
                           "void main(){gl_FragColor=texture1D(lut,texture2D(t,gl_TexCoord[0].st).r);}";

const char *averageSource = "#version 120\nuniform sampler2D t;uniform sampler2D u;"
                            "void main(){gl_FragColor=texture2D(u,gl_TexCoord[0].st)/"
                            "max(1.0,texture2D(t,gl_TexCoord[0].st).r);}";

const char *lightSource = "#version 120\nuniform sampler2D t;uniform sampler2D u;"
                          "void main(){vec4 n=texture2D(t,gl_TexCoord[0].st);vec4 d=texture2D(u,gl_TexCoord[0].st);"
                          "gl_FragColor=vec4(d.rgb*max(n.z*2.0-1.0,0.0),d.a);}";

const char *halveVertex = "#version 120\nuniform float stepv;void main(){gl_Position=gl_ModelViewProjectionMatrix*"
                          "gl_Vertex;gl_TexCoord[0]=(gl_MultiTexCoord0-stepv/2.0)*2.0+stepv/2.0;}";

const char *halveSource = "#version 120\nuniform sampler2D t;uniform float stepv;void main(){vec2 p=gl_TexCoord[0].st;"
                          "vec4 a=texture2D(t,p);vec4 b=texture2D(t,p+vec2(stepv,0.0));"
                          "vec4 c=texture2D(t,p+vec2(0.0,stepv));vec4 d=texture2D(t,p+vec2(stepv,stepv));"
                          "gl_FragColor=vec4(min(min(a.r,b.r),min(c.r,d.r)),max(max(a.g,b.g),max(c.g,d.g)),0.0,0.0);}";

GLuint addTexture(int w, int h, GLint internalFormat, GLenum type, GLenum attachment) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, GL_RGBA, type, nullptr);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, tex, 0);
  return tex;
}

// Drawing units are the target's pixels.
void pixelProjection(int w, int h) {
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

} // namespace

Floors::Floors(const FloorConfig &config) : cfg_(config) {
  const int w = cfg_.width, h = cfg_.height;
  while (side_ < w || side_ < h) side_ *= 2;

  copy_ = program(copySource);
  blurH_ = program(blurSource(cfg_.blurRadius, true));
  blurV_ = program(blurSource(cfg_.blurRadius, false));
  halve_ = program(halveSource, halveVertex);
  lookup_ = program(lookupSource);
  average_ = program(averageSource);
  light_ = program(lightSource);
  if (cfg_.gradientFetches) gradient_ = program(gradientSource(cfg_.gradientFetches));
  pluginBlur_ = program(mrv::generateGaussianKernelConvolutionFragmentShader(cfg_.blurRadius));
  pluginMapping_ = program(mrv::splattingColorMappingFragmentShaderSrc);
  pluginLight_ = program(mrv::bumpmappingFragmentShader, mrv::bumpmappingVertexShader);
  pluginAverage_ = program(mrv::colorSplattingFragmentShaderSrc);
  if (cfg_.gradientFetches)
    pluginNormal_ = program(mrv::generateNormalMapCreationFragmentShaderSourceCode(
        cfg_.gradientFetches == 9 ? 1 : cfg_.gradientFetches == 25 ? 2 : 4));
  float *k = mrv::generateGaussianKernel(cfg_.blurRadius, cfg_.sigma);
  kernel_.assign(k, k + 2 * cfg_.blurRadius + 1);
  delete[] k;

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  floatTarget_ = std::make_unique<QGLFramebufferObject>(w, h, QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D,
                                                        GL_RGBA32F);
  floatTarget_->bind();
  floatAtt1_ = addTexture(w, h, GL_RGBA32F, GL_FLOAT, GL_COLOR_ATTACHMENT1_EXT);
  floatAtt2_ = addTexture(w, h, GL_RGBA32F, GL_FLOAT, GL_COLOR_ATTACHMENT2_EXT);
  floatTarget_->release();
  byteTarget_ = std::make_unique<QGLFramebufferObject>(w, h, QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D);
  byteTarget_->bind();
  byteAtt1_ = addTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE, GL_COLOR_ATTACHMENT1_EXT);
  byteAtt2_ = addTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE, GL_COLOR_ATTACHMENT2_EXT);
  byteTarget_->release();
  reduction_ = std::make_unique<QGLFramebufferObject>(side_, side_, QGLFramebufferObject::NoAttachment, GL_TEXTURE_2D,
                                                      GL_RGBA32F);
  reduction_->bind();
  reductionAtt1_ = addTexture(side_, side_, GL_RGBA32F, GL_FLOAT, GL_COLOR_ATTACHMENT1_EXT);
  reduction_->release();
  colorTarget_ = std::make_unique<QGLFramebufferObject>(w, h, QGLFramebufferObject::CombinedDepthStencil,
                                                        GL_TEXTURE_2D);
  colorTarget_->bind();
  colorAtt1_ = addTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE, GL_COLOR_ATTACHMENT1_EXT);
  colorAtt2_ = addTexture(w, h, GL_RGBA8, GL_UNSIGNED_BYTE, GL_COLOR_ATTACHMENT2_EXT);
  colorTarget_->release();
  glPopAttrib();
  added_ = {floatAtt1_, floatAtt2_, byteAtt1_, byteAtt2_, reductionAtt1_, colorAtt1_, colorAtt2_};

  passes_ = {"density", "blur", "reduction", "colour mapping"};
  if (cfg_.bumpmap && cfg_.diffuse != "density") passes_.push_back("diffuse");
  if (cfg_.bumpmap) {
    passes_.push_back("normal map");
    passes_.push_back("lighting");
  } else {
    passes_.push_back("display");
  }
}

Floors::~Floors() {
  for (GLuint t : added_) glDeleteTextures(1, &t);
}

void Floors::quad(GLuint tex, float w, float h) {
  glBindTexture(GL_TEXTURE_2D, tex);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(1, 0);
  glVertex2f(w, 0);
  glTexCoord2f(1, 1);
  glVertex2f(w, h);
  glTexCoord2f(0, 1);
  glVertex2f(0, h);
  glEnd();
}

void Floors::square(float size, float texCoord) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(texCoord, 0);
  glVertex2f(size, 0);
  glTexCoord2f(texCoord, texCoord);
  glVertex2f(size, size);
  glTexCoord2f(0, texCoord);
  glVertex2f(0, size);
  glEnd();
}

void Floors::runFrame(const FloorInputs &in) {
  const int w = cfg_.width, h = cfg_.height;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);

  {
    // Density: every pixel of the float target written once.
    mrv::GlProfileScope scope("floor density");
    floatTarget_->bind();
    pixelProjection(w, h);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glClear(GL_COLOR_BUFFER_BIT);
    copy_->activate();
    copy_->setUniformTextureSampler("t", 0);
    quad(in.density, fw, fh);
    copy_->desactivate();
    floatTarget_->release();
  }
  {
    mrv::GlProfileScope scope("floor blur");
    floatTarget_->bind();
    pixelProjection(w, h);
    blurH_->activate();
    blurH_->setUniformTextureSampler("t", 0);
    blurH_->setUniformFloat("stepv", 1.f / fw);
    glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
    glClear(GL_COLOR_BUFFER_BIT);
    quad(in.density, fw, fh);
    blurV_->activate();
    blurV_->setUniformTextureSampler("t", 0);
    blurV_->setUniformFloat("stepv", 1.f / fh);
    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    glClear(GL_COLOR_BUFFER_BIT);
    quad(floatAtt1_, fw, fh);
    blurV_->desactivate();
    floatTarget_->release();
  }
  glFinish();
  {
    mrv::GlProfileScope scope("floor reduction");
    reduction_->bind();
    pixelProjection(side_, side_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glClearColor(3.4028235e38f, -3.4028235e38f, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    copy_->activate();
    copy_->setUniformTextureSampler("t", 0);
    quad(in.field, fw, fh);
    halve_->activate();
    halve_->setUniformTextureSampler("t", 0);
    halve_->setUniformFloat("stepv", 1.f / static_cast<float>(side_));
    GLuint src = reduction_->texture();
    GLenum dst = GL_COLOR_ATTACHMENT1_EXT, last = GL_COLOR_ATTACHMENT0_EXT;
    float texCoord = 0.5f;
    for (int size = side_ / 2; size >= 1; size /= 2) {
      glDrawBuffer(dst);
      glBindTexture(GL_TEXTURE_2D, src);
      square(static_cast<float>(size), texCoord);
      last = dst;
      const bool fromFirst = src == reduction_->texture();
      src = fromFirst ? reductionAtt1_ : reduction_->texture();
      dst = fromFirst ? GL_COLOR_ATTACHMENT0_EXT : GL_COLOR_ATTACHMENT1_EXT;
      texCoord *= 0.5f;
    }
    halve_->desactivate();
    float texel[4];
    glReadBuffer(last);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, texel);
    reduction_->release();
  }
  auto lookupInto = [&](GLenum attachment, GLuint source) {
    byteTarget_->bind();
    pixelProjection(w, h);
    glDrawBuffer(attachment);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, in.colorScale);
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
    byteTarget_->release();
  }
  if (cfg_.bumpmap && cfg_.diffuse != "density") {
    mrv::GlProfileScope scope("floor diffuse");
    colorTarget_->bind();
    pixelProjection(w, h);
    GLuint blurSourceTex = colorTarget_->texture();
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
    blurH_->activate();
    blurH_->setUniformTextureSampler("t", 0);
    blurH_->setUniformFloat("stepv", 1.f / fw);
    glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
    glClear(GL_COLOR_BUFFER_BIT);
    quad(blurSourceTex, fw, fh);
    blurV_->activate();
    blurV_->setUniformTextureSampler("t", 0);
    blurV_->setUniformFloat("stepv", 1.f / fh);
    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    glClear(GL_COLOR_BUFFER_BIT);
    quad(colorAtt1_, fw, fh);
    blurV_->desactivate();
    colorTarget_->release();
  }
  if (cfg_.bumpmap) {
    {
      mrv::GlProfileScope scope("floor normal map");
      lookupInto(GL_COLOR_ATTACHMENT1_EXT, in.field);
      glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
      glClear(GL_COLOR_BUFFER_BIT);
      gradient_->activate();
      gradient_->setUniformTextureSampler("t", 0);
      gradient_->setUniformFloat("sw", 1.f / fw);
      gradient_->setUniformFloat("sh", 1.f / fh);
      quad(byteAtt1_, fw, fh);
      gradient_->desactivate();
      byteTarget_->release();
    }
    mrv::GlProfileScope scope("floor lighting");
    pixelProjection(w, h);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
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
    pixelProjection(w, h);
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
  glFinish();
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

void Floors::runPluginPrograms(const FloorInputs &in) {
  const int w = cfg_.width, h = cfg_.height;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  {
    mrv::GlProfileScope scope("text blur");
    floatTarget_->bind();
    pixelProjection(w, h);
    pluginBlur_->activate();
    pluginBlur_->setUniformFloatArray("gaussianKernel", static_cast<int>(kernel_.size()), kernel_.data());
    pluginBlur_->setUniformTextureSampler("densityMap", 0);
    pluginBlur_->setUniformFloat("stepW", 1.f / fw);
    pluginBlur_->setUniformFloat("stepH", 1.f / fh);
    pluginBlur_->setUniformBool("horizontalPass", true);
    glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
    glClear(GL_COLOR_BUFFER_BIT);
    quad(in.density, fw, fh);
    pluginBlur_->setUniformBool("horizontalPass", false);
    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    glClear(GL_COLOR_BUFFER_BIT);
    quad(floatAtt1_, fw, fh);
    pluginBlur_->desactivate();
    floatTarget_->release();
  }
  glFinish();
  auto mapInto = [&](GLenum attachment) {
    byteTarget_->bind();
    pixelProjection(w, h);
    glDrawBuffer(attachment);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, in.colorScale);
    glActiveTexture(GL_TEXTURE0);
    pluginMapping_->activate();
    pluginMapping_->setUniformTextureSampler("colorScale", 1);
    pluginMapping_->setUniformTextureSampler("densityMap", 0);
    pluginMapping_->setUniformFloat("min", cfg_.min);
    pluginMapping_->setUniformFloat("max", cfg_.max);
    pluginMapping_->setUniformBool("logMapping", cfg_.logMapping);
    quad(in.field, fw, fh);
    pluginMapping_->desactivate();
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_1D);
    glActiveTexture(GL_TEXTURE0);
  };
  {
    mrv::GlProfileScope scope("text colour mapping");
    mapInto(GL_COLOR_ATTACHMENT0_EXT);
    byteTarget_->release();
  }
  if (cfg_.bumpmap && cfg_.diffuse != "density") {
    mrv::GlProfileScope scope("text diffuse");
    colorTarget_->bind();
    pixelProjection(w, h);
    if (cfg_.diffuse == "mean") {
      glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
      glClear(GL_COLOR_BUFFER_BIT);
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, in.field);
      glActiveTexture(GL_TEXTURE0);
      pluginAverage_->activate();
      pluginAverage_->setUniformTextureSampler("densityTexture", 0);
      pluginAverage_->setUniformTextureSampler("colorSumTexture", 1);
      quad(in.density, fw, fh);
      pluginAverage_->desactivate();
    }
    pluginBlur_->activate();
    pluginBlur_->setUniformFloatArray("gaussianKernel", static_cast<int>(kernel_.size()), kernel_.data());
    pluginBlur_->setUniformTextureSampler("densityMap", 0);
    pluginBlur_->setUniformFloat("stepW", 1.f / fw);
    pluginBlur_->setUniformFloat("stepH", 1.f / fh);
    pluginBlur_->setUniformBool("horizontalPass", true);
    glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
    glClear(GL_COLOR_BUFFER_BIT);
    quad(colorTarget_->texture(), fw, fh);
    pluginBlur_->setUniformBool("horizontalPass", false);
    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    glClear(GL_COLOR_BUFFER_BIT);
    quad(colorAtt1_, fw, fh);
    pluginBlur_->desactivate();
    colorTarget_->release();
  }
  if (cfg_.bumpmap) {
    {
    mrv::GlProfileScope scope("text normal map");
    mapInto(GL_COLOR_ATTACHMENT1_EXT);
    glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
    glClear(GL_COLOR_BUFFER_BIT);
    const int fetches = cfg_.gradientFetches;
    const float *filter = fetches == 9 ? mrv::sobelFilter3x3 : fetches == 25 ? mrv::sobelFilter5x5 : mrv::filter9x9;
    pluginNormal_->activate();
    pluginNormal_->setUniformTextureSampler("splatTexture", 0);
    pluginNormal_->setUniformFloat("stepWidth", 1.f / (fw - 1));
    pluginNormal_->setUniformFloat("stepHeight", 1.f / (fh - 1));
    pluginNormal_->setUniformFloatArray("filter", fetches == 9 ? 6 : fetches == 25 ? 20 : 72, filter);
    pluginNormal_->setUniformFloat("scaleFactor", cfg_.scaleFactor);
    quad(byteAtt1_, fw, fh);
    pluginNormal_->desactivate();
    byteTarget_->release();
    }

    // The lighting program over one quad with the tangent frame of the plug-in's lighting quad.
    mrv::GlProfileScope lightScope("text lighting");
    pixelProjection(w, h);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_STENCIL_TEST);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, in.diffuse);
    glActiveTexture(GL_TEXTURE0);
    pluginLight_->activate();
    pluginLight_->setUniformVec3Float("dirToEye", 0, 0, 1);
    pluginLight_->setUniformVec3Float("dirToLight", 0, 0, 1);
    pluginLight_->setUniformTextureSampler("normalMap", 0);
    pluginLight_->setUniformTextureSampler("diffuseMap", 1);
    pluginLight_->setUniformVec4Float("lightAmbientColor", 1, 1, 1, 1);
    pluginLight_->setUniformVec4Float("lightDiffuseColor", 1, 1, 1, 1);
    pluginLight_->setUniformVec4Float("lightSpecularColor", 0.6f, 0.6f, 0.6f, 1);
    pluginLight_->setUniformBool("enableSpecular", cfg_.specular);
    pluginLight_->setUniformFloat("specularExponent", cfg_.specularExponent);
    pluginLight_->setUniformBool("heightToAlpha", cfg_.diffuse != "density");
    glBindTexture(GL_TEXTURE_2D, in.normal);
    glMultiTexCoord3f(GL_TEXTURE3, 1, 0, 0);
    glMultiTexCoord3f(GL_TEXTURE4, 0, -1, 0);
    glNormal3f(0, 0, 1);
    quad(in.normal, fw, fh);
    pluginLight_->desactivate();
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  } else {
    // The display as the plug-in draws it: fixed-function texturing, blending and the stencil
    // test replacing the stencil.
    pixelProjection(w, h);
    glClearStencil(0xFFFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    mrv::GlProfileScope scope("text display");
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_STENCIL_TEST);
    glColor4f(1, 1, 1, 1);
    quad(in.diffuse, fw, fh);
  }
  glFinish();
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

} // namespace bench
