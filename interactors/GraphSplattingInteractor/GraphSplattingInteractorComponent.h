// The OpenGL interactor component that replaces the drawing of the graph by its splatting: it
// owns the render targets, programs and colour-scale textures, and runs the frame cycle.
#pragma once

#include <GL/glew.h>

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
class GlNodeBoxes;
class GlViewportMap;
struct ComplexEntityLODUnit;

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
  enum class Texture { Density, Field, Diffuse, Height, Normal, ColorSplat, ColorScale };
  // The texture's name (0 before the first frame); 1D for ColorScale.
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

protected Q_SLOTS:
  void configurationModified();

private:
  friend struct SplattingComponentProbe;

  // Programs, settings and targets for this frame; false (reported) when one is unusable.
  bool prepareFrame(GlMainWidget *glMainWidget);
  void selectRange();
  // What the density, the field and its range are made from, as far as this frame can tell.
  struct FieldInputs {
    const Graph *graph = nullptr;
    std::uint64_t graphModifications = 0;
    const void *splattingData = nullptr, *composite = nullptr, *layout = nullptr, *size = nullptr, *color = nullptr;
    GlGraphRenderingParameters parameters;
    std::array<float, 16> projection{}, modelview{};
    Vector4i viewport{};
    int width = 0, height = 0;
    unsigned long long targetsGeneration = 0;
    bool edges = true, restriction = false, splatting = true, graphColors = false, meanColors = false;
    int radius = 0, convolutionRadius = 0;
    float sigma = 0;
    std::string weight;
    bool operator==(const FieldInputs &o) const;
  };
  FieldInputs fieldInputs() const;
  static FieldInputs densityInputs(FieldInputs in);
  // Density, field and range for this frame: computed, or the kept ones when their inputs are
  // unchanged (the range then widens by the kept field's range, as the reduction would); when
  // only the blur's settings changed, the field and range computed again from the kept density.
  void computeOrReuseField();
  void clearViewUnlessKeptInBackground();
  void recordFrame();
  // Turns the splatting off for this frame: one warning per new reason, kept for lastFrame().
  void fail(const std::string &reason);
  void createShaders();
  void setupInteractor();
  void createFrameBuffers(int width, int height);
  void destroyFrameBuffers();
  void generateDensityMap();
  void computeSplatField();
  void computeSplatFieldMinMaxWithGPUReduction();
  void generateDiffuseMap();
  void generateNormalMap();
  void renderSplatFieldWithBumpMapping();
  void renderSplatFieldWithColorMapping();

  void blurIntoAttachments1And2(GLuint inputTexId, GLuint firstPassTexId, float clearGrey);
  // The viewport restriction test for one edge, with node boxes and the camera's projection
  // built once per pass (from the pass's input data and camera).
  bool edgeHasAnEndOnScreen(unsigned int edgeId, const GlNodeBoxes &boxes, const GlViewportMap &map) const;
  void drawSelectedEdges(const std::vector<ComplexEntityLODUnit> &entries, const GlGraphInputData *data,
                         bool restriction);
  // Builds the convolution program for the radius, or for the largest radius below it that
  // the GPU accepts; returns the radius built.
  int buildConvolutionProgram(int radius);
  // The range uniforms of the colour-mapping program, with a uniform field mapped to 1.
  void setRangeUniforms();
  bool graphColorCondition() const;
  void releaseViewResources();
  // The weight of this frame's elements, or null to count them. Counts the elements it leaves
  // out after each change of the graph, and warns when the weight, the kind of element or that
  // count is new.
  const DoubleProperty *frameWeight(bool edges);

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
  GLuint colorScaleTextureId = 0;
  GLuint grayScaleTextureId = 0;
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
    FieldInputs inputs;
    GLuint texture = 0;      // the field the colour mapping reads
    float min = 0, max = 0;  // its range, as the reduction read it back
    FrameInfo info;          // the density's part of the frame's record (weight)
  } keptField;
  unsigned long long targetsGeneration = 0;
  unsigned long long fieldComputations_ = 0, densityComputations_ = 0;
  // The reduction's last read-back, before it widened the range.
  float reducedMin = 0, reducedMax = 0;
  // The reason last warned about, so a failure that lasts is written once.
  std::string warnedFailure;
  // A target size that failed, not retried until the widget's size changes.
  int failedTargetWidth = -1, failedTargetHeight = -1;
  std::string targetFailure;
  bool usesLightingQuad = false;

  std::string weightName;
  // The last count of unsummable weights and what it was of; reset when the view or the weight
  // changes, so that the next frame counts and warns again.
  struct WeightCheck {
    bool valid = false;
    const DoubleProperty *property = nullptr;
    bool edges = true;
    unsigned elements = 0, skipped = 0;
    std::uint64_t modifications = 0;
  } weightCheck;
};

} // namespace mrv
