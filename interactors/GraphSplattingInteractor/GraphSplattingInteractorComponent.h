// The OpenGL interactor component that replaces the drawing of the graph by its splatting: it
// owns the render targets, programs and colour-scale textures, and runs the frame cycle.
#pragma once

#include <GL/glew.h>

#include "CpuSplatting.h"
#include "DensitySelection.h"
#include "SplattingFrameValue.h"
#include "SplattingGlObjects.h"
#include "SplattingPrograms.h"
#include "SplattingRenderTargets.h"

#include "mrv/Camera.h"
#include "mrv/GlGraphRenderingParameters.h"
#include "mrv/Interactor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GraphSplattingInteractorConfigWidget;
class QGLFramebufferObject;
class QTimerEvent;

namespace mrv {

class Camera;
class DoubleProperty;
class Graph;
class GlGraphInputData;
class GlMainWidget;
class GlShaderProgram;

class GraphSplattingInteractorComponent : public GLInteractorComponent {
  Q_OBJECT

public:
  explicit GraphSplattingInteractorComponent(GraphSplattingInteractorConfigWidget *configWidget);
  // Takes only the other component's panel; everything else starts fresh.
  GraphSplattingInteractorComponent(const GraphSplattingInteractorComponent &other);
  ~GraphSplattingInteractorComponent() override;

  void timerEvent(QTimerEvent *event) override;
  void viewChanged(View *view) override;
  bool draw(GlMainWidget *glMainWidget) override;
  bool compute(GlMainWidget *) override;
  // Drawing allowed and the background not kept: the frame clears the whole widget first.
  bool coversWholeView(GlMainWidget *widget) const override;

  // Read-only views of the last frame, for legends, probes and dumps; they change nothing.
  struct FrameInfo {
    bool drawn = false;        // a frame cycle completed since the last view change
    int width = 0, height = 0; // size of the full-size targets
    float min = 0, max = 0;    // the range the colour mapping used
    bool logarithmic = true;
    bool splatted = false;     // the field is the blurred density (else the density itself)
    // The radius the blur was built for: the panel's, or the largest below it the GPU accepts.
    int radius = 0;
    bool bumpmapped = false;
    bool graphColors = false;  // the lit diffuse image came from the edges' colours
    // Why the splatting is off: a program that did not build or a render target that is
    // incomplete, with the driver's log. Empty when the last frame drew.
    std::string failure;
    std::string weight;        // the property whose values the density summed; empty: it counted
    unsigned skippedWeights = 0; // elements left out for a weight that cannot be summed
  };
  const FrameInfo &lastFrame() const { return frameInfo; }
  // The value the last frame was drawn with: its settings, camera, viewport and size.
  const splat::FrameValue &lastFrameValue() const { return lastValue_; }
  enum class Texture {
    Density, Field, Diffuse, Height, Normal, ColorSplat, ColorScale,
    // The grey scale of the heights, the blurs' horizontal passes, the edge colours and their
    // sum, and the reduction's two squares.
    GrayScale, FieldFirstPass, EdgeColors, ColorSum, ColorSplatFirstPass, Reduction1, Reduction2
  };
  // The texture's name (0 before the first frame); 1D for ColorScale and GrayScale.
  GLuint texture(Texture which) const;
  // The field value (red channel) at a pixel of the last frame, row 0 at the bottom; reads
  // one texel back, with the widget's context made current. NaN outside the targets.
  float fieldValueAt(int x, int y) const;
  // Where a field value falls in the last frame's range, as the colour mapping normalises it
  // before the cube root: linear (d - min) / (max - min), logarithmic ln(d + 1) / ln(max + 1);
  // the colour-scale position is its cube root. A uniform field maps to 1, as the colours do.
  // NaN before the first frame, for a value that is not finite, or when max is 0 under the
  // logarithmic mapping. Not clamped; a value of exactly 0 is left uncoloured by the mapping.
  float rangeFraction(float value) const;

  // Sums the numeric property of the viewed graph named `name` (its edge values when edges are
  // splatted, its node values otherwise) where the density counts elements, and weighs the
  // mean colours alike; an empty name counts again. A name the graph does not hold as a numeric
  // property is refused with a warning naming it, and the choice stays as it was. Redraws.
  bool setWeightProperty(const std::string &name);
  const std::string &weightProperty() const { return weightName; }
  // The numeric properties that can weigh a graph's edges (or nodes): those giving them values.
  static std::vector<std::string> weightPropertyNames(const Graph &graph, bool edges);

  // The value a frame drawn now would read: the panel's settings, the widget's size, the camera,
  // the weight and the radius the blur is built for. Without a view, the settings alone.
  splat::FrameValue currentFrameValue();

  // The passes of the frame cycle, each a function of the frame's value (its settings and its
  // width x height, the size of the render targets), its input textures and the range; each
  // returns what it produced. They draw into the component's render targets: run them with the
  // widget's context current, after a frame of the same size made the targets and programs.
  struct DensityMaps {
    GLuint density = 0; // the additive counts (or weight sums) of the splatting's white elements
    // Under the graph-colour condition, the edges drawn in their own colours, widened: one over
    // the other (graph colours), or their per-pixel sum (mean colours); else 0.
    GLuint colors = 0;
    std::string weight;          // the property summed; empty: elements counted
    unsigned skippedWeights = 0; // elements of the graph whose weight cannot be summed
  };
  DensityMaps densityPass(const splat::FrameValue &value);
  // The separable Gaussian blur of the density: the splat field.
  GLuint blurPass(const splat::FrameValue &value, GLuint density);
  // The smallest red and the largest green of the field (a width x height texture).
  splat::Range reductionPass(const splat::FrameValue &value, GLuint field);
  // The field through the colour scale within the range: the diffuse image.
  GLuint colorMappingPass(const splat::FrameValue &value, GLuint field, splat::Range range);
  // Under the graph-colour condition, the edge colours of the density maps (their per-pixel
  // means for mean colours) blurred as the field is; 0 otherwise.
  GLuint colorSplattingPass(const splat::FrameValue &value, const DensityMaps &maps);
  struct NormalMaps {
    GLuint height = 0, normal = 0;
  };
  // The heights (the field through the grey scale within the range) and the normals of the
  // value's filter over them.
  NormalMaps normalMapPass(const splat::FrameValue &value, GLuint field, splat::Range range);
  // Into the bound framebuffer, blended over what it holds: the relief of the normal map lit in
  // the colours of the diffuse image (lightingPass), or the diffuse image alone (displayPass).
  void lightingPass(const splat::FrameValue &value, GLuint normal, GLuint diffuse);
  void displayPass(const splat::FrameValue &value, GLuint diffuse);

  // Whether any component of the process may draw (false from a view change to a timer).
  static bool drawingAllowed();

  // A frame keeps the density, the field and its range while nothing they are made from
  // changed (graph, layout, sizes, camera, view size, splatting settings); the next frame then
  // only maps and shows them again. This drops what is kept, so that the next frame computes
  // every stage (benchmarks; a host that changed drawing state the component cannot see).
  void discardKeptField() { keptField = KeptField(); }
  // Frames that computed the field (the others reused the kept one), and of those the frames that
  // computed the density too (the others blurred the kept density again).
  unsigned long long fieldComputations() const { return fieldComputations_; }
  unsigned long long densityComputations() const { return densityComputations_; }

  // Which engine computes the frames: the OpenGL passes (the default) or the CPU engine, whose
  // picture is shown through a texture. Both leave the same lastFrame(), and the field, the range
  // and the maps of the last frame are read through the same calls whichever drew it.
  enum class Engine { Gl, Cpu };
  void setEngine(Engine engine, unsigned threads = 0);
  Engine engine() const { return engine_; }
  // Computes a frame with the CPU engine without any OpenGL call, for hosts without a display:
  // the widget gives only its size, its scene and its camera. False (reported in lastFrame())
  // when the view has no graph to draw.
  bool drawWithoutGl(GlMainWidget *widget);
  // The CPU engine's last frame; null when the last frame was drawn by the OpenGL passes.
  const splat::Frame *cpuFrame() const;
  const CpuDensityStats *cpuDensityStats() const;
  // The CPU engine's threads (0 before it is first used).
  unsigned cpuThreads() const { return cpu_ ? cpu_->threads() : 0; }

protected Q_SLOTS:
  void configurationModified();

private:
  friend struct SplattingComponentProbe;

  // Programs, settings and targets for this frame; false (reported) when one is unusable.
  bool prepareFrame(GlMainWidget *glMainWidget, const splat::SplatSettings &settings);
  void selectRange(const splat::SplatSettings &settings);
  // What the density, the field and its range are made from: the part of the frame's value they
  // read, and the objects they are drawn from and into.
  struct FieldKey {
    splat::FrameValue value;
    const Graph *graph = nullptr;
    const void *splattingData = nullptr, *composite = nullptr, *layout = nullptr, *size = nullptr, *color = nullptr;
    GlGraphRenderingParameters parameters;
    unsigned long long targetsGeneration = 0;
    bool operator==(const FieldKey &o) const;
  };
  FieldKey fieldKey(const splat::FrameValue &value) const;
  // The key with only what the density pass reads (the blur's own settings left out).
  static FieldKey densityKey(FieldKey key);
  struct Field {
    GLuint texture = 0; // the field the colour mapping reads
    splat::Range range; // its own range, as the reduction read it back
    DensityMaps maps;
  };
  // Density, field and range for this frame: computed, or the kept ones when their key is
  // unchanged; when only the blur's settings changed, the field and range computed again from
  // the kept density.
  Field computeOrReuseField(const splat::FrameValue &value);
  void clearViewUnlessKeptInBackground(const splat::FrameValue &value);
  void recordFrame(const splat::FrameValue &value, splat::Range range);
  // Turns the splatting off for this frame: one warning per new reason, kept for lastFrame().
  void fail(const std::string &reason);
  void createShaders();
  void setupInteractor();
  void setupInteractor(const splat::SplatSettings &settings);
  void createFrameBuffers(int width, int height);
  void destroyFrameBuffers();
  // The frame cycle's passes over the members named for them: each runs its pass on the value a
  // frame would read now (at the members' width and height) and the members' textures and range.
  splat::FrameValue entryValue();
  void generateDensityMap();
  void computeSplatField();
  void computeSplatFieldMinMaxWithGPUReduction();
  void generateDiffuseMap();
  void generateNormalMap();
  void renderSplatFieldWithBumpMapping();
  void renderSplatFieldWithColorMapping();

  void blurIntoAttachments1And2(const splat::FrameValue &value, GLuint inputTexId, GLuint firstPassTexId,
                                float clearGrey);
  void drawSelectedEdges(const std::vector<SelectedElement> &elements, const GlGraphInputData *data);
  // Builds the convolution program for the radius, or for the largest radius below it that
  // the GPU accepts; returns the radius built.
  int buildConvolutionProgram(int radius);
  // The range uniforms of the colour-mapping program, with a uniform field mapped to 1.
  void setRangeUniforms(splat::Range range);
  void releaseViewResources();
  // The weight of this frame's elements, or null to count them. Counts the elements it leaves
  // out after each change of the graph, and warns when the weight, the kind of element or that
  // count is new.
  // cpu: the frame is the CPU engine's, which sums weights whatever the OpenGL implementation.
  const DoubleProperty *frameWeight(const std::string &name, bool edges, bool cpu = false);
  // Counts the elements of the splatted kind whose positions no view can frame, and warns (count
  // and the first few names) when that count is news. True when it counted again.
  bool checkPositions(bool edges);

  GraphSplattingInteractorConfigWidget *configWidget;
  Graph *graph = nullptr;
  // The programs and the targets have one owner each; the members below are views into them.
  SplattingPrograms programs;
  SplattingRenderTargets targets;
  const std::unique_ptr<GlShaderProgram> &splattingColorMappingFragmentShader =
      programs.get().splattingColorMappingFragmentShader;
  const std::unique_ptr<GlShaderProgram> &splattingFragmentShader = programs.get().splattingFragmentShader;
  const std::unique_ptr<GlShaderProgram> &normalMapGen3x3FragmentShader = programs.get().normalMapGen3x3FragmentShader;
  const std::unique_ptr<GlShaderProgram> &normalMapGen5x5FragmentShader = programs.get().normalMapGen5x5FragmentShader;
  const std::unique_ptr<GlShaderProgram> &normalMapGen9x9FragmentShader = programs.get().normalMapGen9x9FragmentShader;
  const std::unique_ptr<GlShaderProgram> &bumpmappingShader = programs.get().bumpmappingShader;
  const std::unique_ptr<GlShaderProgram> &reductionMinMaxShader = programs.get().reductionMinMaxShader;
  const std::unique_ptr<GlShaderProgram> &colorSplattingShader = programs.get().colorSplattingShader;
  int splattingRadius = 0;
  int width = 0, height = 0;
  float min, max;
  float *minVar = nullptr, *maxVar = nullptr;
  float minLoc = 0, maxLoc = 0;
  GlMainWidget *glWidget = nullptr;
  const std::unique_ptr<QGLFramebufferObject> &fboDensityAndSplatField = targets.get().fboDensityAndSplatField;
  const std::unique_ptr<QGLFramebufferObject> &fboDiffuseHeightAndNormalMap = targets.get().fboDiffuseHeightAndNormalMap;
  const std::unique_ptr<QGLFramebufferObject> &fboReduction = targets.get().fboReduction;
  const std::unique_ptr<QGLFramebufferObject> &fboColorSplatting = targets.get().fboColorSplatting;
  GLuint colorMappingInputTexId = 0;
  ColorScaleTexture colorScaleTexture, grayScaleTexture;
  const GLuint &colorScaleTextureId = colorScaleTexture.id();
  const GLuint &grayScaleTextureId = grayScaleTexture.id();
  Camera *camera = nullptr;
  std::unique_ptr<Camera> camera2D;
  const GLuint &densityTexId = targets.get().densityTexId;
  const GLuint &splatFieldFirstPassTexId = targets.get().splatFieldFirstPassTexId;
  const GLuint &splatFieldTexId = targets.get().splatFieldTexId;
  const GLuint &diffuseMapTexId = targets.get().diffuseMapTexId;
  const GLuint &heightMapTexId = targets.get().heightMapTexId;
  const GLuint &normalMapTexId = targets.get().normalMapTexId;
  const GLuint &reductionTex1Id = targets.get().reductionTex1Id;
  const GLuint &reductionTex2Id = targets.get().reductionTex2Id;
  const GLuint &edgesRenderingTexId = targets.get().edgesRenderingTexId;
  const GLuint &colorSplattingFirstPassTexId = targets.get().colorSplattingFirstPassTexId;
  const GLuint &colorSplattingTexId = targets.get().colorSplattingTexId;
  const GLuint &colorSumTexId = targets.get().colorSumTexId;
  bool confModified = true;
  // The pending start timer, 0 when none; a view change stops it.
  int startTimerId = 0;
  std::unique_ptr<GlGraphInputData> splattingInputData;

  // The radius the convolution program was built for: the panel's, or the largest below it
  // that the GPU accepts.
  int convolutionRadius = 0;
  FrameInfo frameInfo;
  struct KeptField {
    bool valid = false;
    FieldKey key;
    Field field;
  } keptField;
  unsigned long long targetsGeneration = 0;
  unsigned long long fieldComputations_ = 0, densityComputations_ = 0;
  // The reason last warned about, so a failure that lasts is written once.
  std::string warnedFailure;
  // A target size that failed, not retried until the widget's size changes.
  int failedTargetWidth = -1, failedTargetHeight = -1;
  std::string targetFailure;
  // Made by the first lit frame, in the context group of every view.
  std::unique_ptr<LightingQuad> lightingQuad;

  Engine engine_ = Engine::Gl;
  std::unique_ptr<CpuSplatting> cpu_;
  bool lastFrameCpu_ = false;
  splat::FrameValue lastValue_;
  bool warnedNoKeptImage_ = false;
  // The CPU engine's picture, shown over the view.
  class ImageTexture {
  public:
    ImageTexture() = default;
    ~ImageTexture() { release(); }
    ImageTexture(const ImageTexture &) = delete;
    ImageTexture &operator=(const ImageTexture &) = delete;
    void upload(const splat::Rgba8Image &image);
    void release();
    GLuint id() const { return id_; }

  private:
    GLuint id_ = 0;
  } cpuImage_;
  // The frame of the CPU engine for the widget, with the kept graph image when one is given.
  bool computeCpuFrame(GlMainWidget *widget, const splat::Rgba8Image *keptImage);
  bool drawCpuFrame(GlMainWidget *widget);

  std::string weightName;
  // The last count of unsummable weights and what it was of; reset when the view or the weight
  // changes, so that the next frame counts and warns again.
  struct WeightCheck {
    bool valid = false;
    const DoubleProperty *property = nullptr;
    bool edges = true;
    unsigned elements = 0, skipped = 0;
    unsigned byFit[5] = {0, 0, 0, 0, 0}; // skipped, by splat::WeightFit
    std::uint64_t modifications = 0;
  } weightCheck;
  struct PositionCheck {
    bool valid = false;
    const Graph *graph = nullptr;
    bool edges = true;
    unsigned elements = 0, skipped = 0;
    std::uint64_t modifications = 0;
  } positionCheck;

public:
  // Of the last frame's kind, the elements of the graph and those whose weight or positions leave
  // them out of every frame: when all are left out, nothing can be drawn.
  unsigned splattedElements() const { return positionCheck.elements; }
  unsigned drawableElements() const { return drawableElements_; }

private:
  unsigned drawableElements_ = 0;
};

} // namespace mrv
