// The splatting component: deferred start, settings, render targets, programs and the passes of
// the frame cycle, from the density map to the colour-mapped or lit field over the view.
#include "GraphSplattingInteractorComponent.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "GraphSplattingShaders.h"
#include "HostGlStateGuard.h"

#include "mrv/ColorScale.h"
#include "mrv/GlCPULODCalculator.h"
#include "mrv/GlElements.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlMainView.h"
#include "mrv/GlMainWidget.h"
#include "mrv/GlPixelPass.h"
#include "mrv/GlProfiler.h"
#include "mrv/GlShaderProgram.h"
#include "mrv/OpenGlConfigManager.h"
#include "mrv/Warning.h"

#include <QGLFramebufferObject>
#include <QTimerEvent>

#include <cmath>
#include <sstream>
#include <limits>
#include <memory>
#include <vector>

namespace mrv {

namespace {

bool canDraw = false;
const unsigned int colorScaleTextureSize = 1024;
constexpr float kLargestFloat = 3.4028235e38f;

// The lighting quad, shared by every component of the process and released with the last
// component that used it.
GLuint quadVerticesVboId = 0;
GLuint quadIndicesVboId = 0;
int lightingQuadUsers = 0;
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

// Largest and smallest convolution radii known to build and to fail on this GPU.
int largestRadiusBuilt = 0;
int smallestRadiusFailed = std::numeric_limits<int>::max();

void drawTexturedQuad(float width, float height, GLuint texId) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texId);
  drawTexturedRectangle(width, height);
  glDisable(GL_TEXTURE_2D);
}

// The w x h corner at the lower left of the reduction square, texture coordinates one per S
// drawing units: the texels a square of the reduction would cover there, with the same taps.
void drawSquareCorner(float w, float h, float S) { drawTexturedRectangle(w, h, w / S, h / S); }

// Texel i holds the scale's colour at i / 1023.
void fillColorScaleTexture(const ColorScale &scale, GLuint texId) {
  std::vector<unsigned char> buffer(colorScaleTextureSize * 4);
  for (unsigned int i = 0; i < colorScaleTextureSize; ++i) {
    const Color c = scale.getColorAtPos(static_cast<float>(i) / static_cast<float>(colorScaleTextureSize - 1));
    for (unsigned int k = 0; k < 4; ++k) buffer[i * 4 + k] = c[k];
  }
  glEnable(GL_TEXTURE_1D);
  glBindTexture(GL_TEXTURE_1D, texId);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, colorScaleTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
  glDisable(GL_TEXTURE_1D);
}

void deleteTexture(GLuint tex) {
  if (tex) glDeleteTextures(1, &tex);
}

void acquireLightingQuad() {
  if (lightingQuadUsers++ > 0) return;
  glGenBuffers(1, &quadVerticesVboId);
  glBindBuffer(GL_ARRAY_BUFFER, quadVerticesVboId);
  glBufferData(GL_ARRAY_BUFFER, sizeof(quad_verts), quad_verts, GL_STATIC_DRAW);
  glGenBuffers(1, &quadIndicesVboId);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndicesVboId);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(quad_indices), quad_indices, GL_STATIC_DRAW);
}

// Buffers are shared by the whole context group: any of its contexts may be current.
void releaseLightingQuad() {
  if (--lightingQuadUsers > 0) return;
  glDeleteBuffers(1, &quadVerticesVboId);
  glDeleteBuffers(1, &quadIndicesVboId);
  quadVerticesVboId = quadIndicesVboId = 0;
}

// While it lives, the input data draws with the weight (when there is one) and colours are not
// clamped to [0, 1] between the vertices and the float target, so that weights above 1 add up
// exactly; both are put back as they were.
class WeightedDrawing {
public:
  WeightedDrawing(GlGraphInputData *data, const DoubleProperty *weight)
      : data_(data), previous_(data->getElementWeight()), active_(weight != nullptr) {
    if (!active_) return;
    glGetIntegerv(GL_CLAMP_VERTEX_COLOR_ARB, &vertexClamp_);
    glGetIntegerv(GL_CLAMP_FRAGMENT_COLOR_ARB, &fragmentClamp_);
    clampColor(GL_CLAMP_VERTEX_COLOR_ARB, GL_FALSE);
    clampColor(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
    data_->setElementWeight(weight);
  }
  ~WeightedDrawing() {
    if (!active_) return;
    data_->setElementWeight(previous_);
    clampColor(GL_CLAMP_VERTEX_COLOR_ARB, static_cast<GLenum>(vertexClamp_));
    clampColor(GL_CLAMP_FRAGMENT_COLOR_ARB, static_cast<GLenum>(fragmentClamp_));
  }
  WeightedDrawing(const WeightedDrawing &) = delete;
  WeightedDrawing &operator=(const WeightedDrawing &) = delete;

  // Whether this OpenGL lets colours leave [0, 1].
  static bool supported() { return GLEW_VERSION_3_0 || GLEW_ARB_color_buffer_float; }

private:
  static void clampColor(GLenum target, GLenum clamp) {
    if (GLEW_VERSION_3_0) glClampColor(target, clamp);
    else glClampColorARB(target, clamp);
  }
  GlGraphInputData *data_;
  const DoubleProperty *previous_;
  bool active_;
  GLint vertexClamp_ = GL_TRUE, fragmentClamp_ = GL_FIXED_ONLY_ARB;
};

} // namespace

GraphSplattingInteractorComponent::GraphSplattingInteractorComponent(GraphSplattingInteractorConfigWidget *configWidget)
    : configWidget(configWidget), min(kLargestFloat), max(-kLargestFloat) {}

GraphSplattingInteractorComponent::GraphSplattingInteractorComponent(const GraphSplattingInteractorComponent &other)
    : GraphSplattingInteractorComponent(other.configWidget) {}

GraphSplattingInteractorComponent::~GraphSplattingInteractorComponent() {
  // Programs and textures live in the shared context; the targets in the widget's.
  if (glWidget) glWidget->makeCurrent();
  else GlMainWidget::getFirstQGLWidget()->makeCurrent();
  programs.release();
  destroyFrameBuffers();
  if (glWidget) glWidget->makeCurrent();
  else GlMainWidget::getFirstQGLWidget()->makeCurrent();
  deleteTexture(colorScaleTextureId);
  deleteTexture(grayScaleTextureId);
  if (usesLightingQuad) releaseLightingQuad();
  releaseViewResources();
}

bool GraphSplattingInteractorComponent::drawingAllowed() { return canDraw; }

std::vector<std::string> GraphSplattingInteractorComponent::weightPropertyNames(const Graph &graph, bool edges) {
  std::vector<std::string> names;
  for (const std::string &name : graph.getPropertyNames()) {
    const auto *p = dynamic_cast<const DoubleProperty *>(graph.getProperty(name));
    if (!p) continue;
    if (edges ? p->hasEdgeValues() || p->getEdgeDefaultValue() != 0 : p->hasNodeValues() || p->getNodeDefaultValue() != 0)
      names.push_back(name);
  }
  return names;
}

bool GraphSplattingInteractorComponent::setWeightProperty(const std::string &name) {
  if (!name.empty() && graph) {
    const PropertyInterface *p = graph->getProperty(name);
    if (!p) {
      warning() << "Weight '" << name << "' refused: the graph has no property of that name" << std::endl;
      return false;
    }
    if (!dynamic_cast<const DoubleProperty *>(p)) {
      warning() << "Weight '" << name << "' refused: the property holds " << p->getTypename()
                << " values, not numbers" << std::endl;
      return false;
    }
  }
  if (name == weightName) return true;
  weightName = name;
  weightCheck = WeightCheck();
  // A change of what the density measures, like a settings change: the range kept across
  // frames starts again, and the view redraws.
  configurationModified();
  return true;
}

const DoubleProperty *GraphSplattingInteractorComponent::frameWeight(bool edges) {
  frameInfo.weight.clear();
  frameInfo.skippedWeights = 0;
  if (weightName.empty() || !graph) return nullptr;
  const auto *weight = dynamic_cast<const DoubleProperty *>(graph->getProperty(weightName));
  const bool usable = weight && WeightedDrawing::supported();
  WeightCheck check;
  check.valid = true;
  check.property = usable ? weight : nullptr;
  check.edges = edges;
  check.modifications = graph->modificationCount();
  // The values are counted again only when the graph may have changed since the last count.
  if (!(check.property == weightCheck.property && check.edges == weightCheck.edges &&
        check.modifications == weightCheck.modifications && weightCheck.valid)) {
    if (usable) {
      if (edges) {
        check.elements = graph->numberOfEdges();
        for (edge e : graph->edges()) check.skipped += !summableWeight(weight->getEdgeValue(e));
      } else {
        check.elements = graph->numberOfNodes();
        for (node n : graph->nodes()) check.skipped += !summableWeight(weight->getNodeValue(n));
      }
    }
    const bool news = !(weightCheck.valid && check.property == weightCheck.property &&
                        check.edges == weightCheck.edges && check.elements == weightCheck.elements &&
                        check.skipped == weightCheck.skipped);
    weightCheck = check;
    const char *kind = edges ? "edges" : "nodes";
    if (news && !weight)
      warning() << "Weight '" << weightName << "': the graph has no numeric property of that name; the density counts "
                << kind << std::endl;
    else if (news && !usable)
      warning() << "Weight '" << weightName << "': this OpenGL clamps colours to [0, 1], so weights cannot be summed; "
                << "the density counts " << kind << std::endl;
    else if (news && check.skipped)
      warning() << "Weight '" << weightName << "': " << check.skipped << " of " << check.elements << " " << kind
                << " left out, their weights being NaN, infinite or negative (a density sums weights of 0 or more)"
                << std::endl;
  }
  if (!usable) return nullptr;
  frameInfo.weight = weightName;
  frameInfo.skippedWeights = weightCheck.skipped;
  return weight;
}

void GraphSplattingInteractorComponent::releaseViewResources() {
  splattingInputData.reset();
  camera2D.reset();
}

void GraphSplattingInteractorComponent::timerEvent(QTimerEvent *event) {
  // Only the pending start timer counts: one a view change stopped has nothing left to do.
  if (event->timerId() != startTimerId) return;
  killTimer(startTimerId);
  startTimerId = 0;
  // A view removed while the timer was pending leaves nothing to draw.
  if (!view() || !glWidget) return;
  canDraw = true;
  // One frame: a second one of the unchanged view would draw the same picture again.
  view()->draw();
  if (GlGraphComposite *composite = glWidget->getScene()->getGlGraphComposite())
    composite->getInputData()->getGlVertexArrayManager()->activate(true);
}

void GraphSplattingInteractorComponent::viewChanged(View *view) {
  auto *mainView = dynamic_cast<GlMainView *>(view);
  // The wait starts again from the new view's first frame.
  if (startTimerId) {
    killTimer(startTimerId);
    startTimerId = 0;
  }
  // Framebuffer objects belong to the context they were made in, not to the share group: release
  // the render targets in the widget they were drawn for, while it is still there (the host sets
  // no view before the widget goes), rather than in whichever context is current later.
  if (glWidget && targets.exists() && (!mainView || mainView->getGlMainWidget() != glWidget)) destroyFrameBuffers();
  if (!mainView) {
    glWidget = nullptr;
    graph = nullptr;
    return;
  }
  glWidget = mainView->getGlMainWidget();
  GlGraphComposite *composite = glWidget->getScene()->getGlGraphComposite();
  graph = composite ? composite->getGraph() : nullptr;
  GlMainWidget::getFirstQGLWidget()->makeCurrent();
  camera = &glWidget->getScene()->getLayer("Main")->getCamera();
  releaseViewResources();
  camera2D = std::make_unique<Camera>(glWidget->getScene(), false);

  ColorScale grayScale;
  grayScale.setColorScale({Color(0, 0, 0, 255), Color(255, 255, 255, 255)}, true);
  deleteTexture(grayScaleTextureId);
  glGenTextures(1, &grayScaleTextureId);
  fillColorScaleTexture(grayScale, grayScaleTextureId);

  // Every element opaque white: the four channels count the elements covering a pixel.
  if (composite) {
    GlGraphInputData *sceneData = composite->getInputData();
    auto white = std::make_unique<ColorProperty>(graph, "");
    white->setAllNodeValue(Color(255, 255, 255, 255));
    white->setAllEdgeValue(Color(255, 255, 255, 255));
    splattingInputData = std::make_unique<GlGraphInputData>(graph, composite->getRenderingParametersPointer(),
                                                            sceneData->getElementLayout(), sceneData->getElementSize(),
                                                            white.get());
    splattingInputData->setElementColor(white.release(), true);
  }

  connect(configWidget, SIGNAL(configModified()), this, SLOT(configurationModified()),
          static_cast<Qt::ConnectionType>(Qt::AutoConnection | Qt::UniqueConnection));
  frameInfo = FrameInfo();
  weightCheck = WeightCheck();
  keptField = KeptField();
  canDraw = false;
}

bool GraphSplattingInteractorComponent::compute(GlMainWidget *) {
  // One pending timer: further waiting frames neither add timers (each would draw again) nor
  // restart it (a steady stream of repaints would then keep the splatting from ever starting).
  if (!canDraw && !startTimerId) startTimerId = startTimer(500, Qt::CoarseTimer);
  return false;
}

bool GraphSplattingInteractorComponent::coversWholeView(GlMainWidget *widget) const {
  return canDraw && glWidget && widget && !configWidget->keepOriginalGraphImageInBackground();
}

void GraphSplattingInteractorComponent::configurationModified() {
  confModified = true;
  if (!glWidget) return;
  if (configWidget->keepOriginalGraphImageInBackground()) glWidget->draw(true);
  else glWidget->redraw();
}

bool GraphSplattingInteractorComponent::graphColorCondition() const {
  return configWidget->edgeSplatting() && configWidget->bumpmapSplatting() &&
         (configWidget->useGraphColorsForDiffuseMap() || configWidget->useMeanGraphColorsForDiffuseMap());
}

bool GraphSplattingInteractorComponent::draw(GlMainWidget *glMainWidget) {
  if (!canDraw || !glWidget) return false;
  const HostGlStateGuard hostState;
  if (!prepareFrame(glMainWidget)) return false;

  selectRange();
  OpenGlConfigManager::getInst().setAntiAliasing(false);
  computeOrReuseField();
  generateDiffuseMap();

  hostState.bindHostFramebuffer();
  clearViewUnlessKeptInBackground();
  if (configWidget->bumpmapSplatting()) {
    {
      GlProfileScope scope("normal map");
      generateNormalMap();
    }
    hostState.bindHostFramebuffer();
    GlProfileScope scope("lighting");
    renderSplatFieldWithBumpMapping();
  } else {
    GlProfileScope scope("display");
    renderSplatFieldWithColorMapping();
  }

  confModified = false;
  glFinish();
  recordFrame();
  return true;
}

// Nothing of the splatting is drawn yet when this fails, so the host's own picture stays.
bool GraphSplattingInteractorComponent::prepareFrame(GlMainWidget *glMainWidget) {
  createShaders();
  setupInteractor();
  const std::string programFailure = programs.check();
  if (!programFailure.empty()) {
    fail(programFailure);
    return false;
  }

  width = glMainWidget->widthInPixels();
  height = glMainWidget->heightInPixels();
  if (targets.exists() && (targets.width() != width || targets.height() != height)) destroyFrameBuffers();
  if (!targets.exists()) {
    // A size the driver rejected is tried again only once the widget's size changes.
    if (width != failedTargetWidth || height != failedTargetHeight) createFrameBuffers(width, height);
    if (!targets.exists()) {
      fail(targetFailure);
      return false;
    }
  }
  return true;
}

void GraphSplattingInteractorComponent::fail(const std::string &reason) {
  keptField = KeptField();
  if (reason != warnedFailure)
    warning() << "Warning: graph splatting is off: " << reason << std::endl;
  warnedFailure = reason;
  frameInfo = FrameInfo();
  frameInfo.failure = reason;
}

// With adjust-to-zoom the range is this frame's alone; otherwise it widens across frames.
void GraphSplattingInteractorComponent::selectRange() {
  minLoc = kLargestFloat;
  maxLoc = -kLargestFloat;
  if (configWidget->adjustSplattingToZoom()) {
    minVar = &minLoc;
    maxVar = &maxLoc;
  } else {
    minVar = &min;
    maxVar = &max;
  }
}

bool GraphSplattingInteractorComponent::FieldInputs::operator==(const FieldInputs &o) const {
  return graph == o.graph && graphModifications == o.graphModifications && splattingData == o.splattingData &&
         composite == o.composite && layout == o.layout && size == o.size && color == o.color &&
         parameters == o.parameters && projection == o.projection && modelview == o.modelview &&
         viewport == o.viewport && width == o.width && height == o.height &&
         targetsGeneration == o.targetsGeneration && edges == o.edges && restriction == o.restriction &&
         splatting == o.splatting && graphColors == o.graphColors && meanColors == o.meanColors &&
         radius == o.radius && convolutionRadius == o.convolutionRadius && sigma == o.sigma && weight == o.weight;
}

// Everything the density pass (with its edge colour pass), the blur and the reduction read,
// apart from the textures they write. The mapping type, the colour scale, adjust-to-zoom, the
// background setting and the lighting are read only after the field.
GraphSplattingInteractorComponent::FieldInputs GraphSplattingInteractorComponent::fieldInputs() const {
  FieldInputs in;
  in.graph = graph;
  in.graphModifications = graph ? graph->modificationCount() : 0;
  in.splattingData = splattingInputData.get();
  if (GlGraphComposite *composite = glWidget->getScene()->getGlGraphComposite()) {
    in.composite = composite;
    in.parameters = composite->getRenderingParameters();
    const GlGraphInputData *data = composite->getInputData();
    in.layout = data->getElementLayout();
    in.size = data->getElementSize();
    in.color = data->getElementColor();
  }
  in.projection = camera->projectionMatrix();
  in.modelview = camera->modelviewMatrix();
  in.viewport = glWidget->getScene()->getViewport();
  in.width = width;
  in.height = height;
  in.targetsGeneration = targetsGeneration;
  in.edges = configWidget->edgeSplatting();
  in.restriction = configWidget->edgeSplattingRestriction();
  in.splatting = configWidget->splattingEnabled();
  in.graphColors = graphColorCondition();
  in.meanColors = in.graphColors && configWidget->useMeanGraphColorsForDiffuseMap();
  in.radius = configWidget->getSplattingRadius();
  in.convolutionRadius = convolutionRadius;
  in.sigma = configWidget->getSplattingSigma();
  in.weight = weightName;
  return in;
}

// What of the field's inputs the density pass reads: not the blur's own settings, apart from the
// radius and sigma that size the edge colour pass.
GraphSplattingInteractorComponent::FieldInputs
GraphSplattingInteractorComponent::densityInputs(FieldInputs in) {
  in.splatting = true;
  in.convolutionRadius = 0;
  if (!in.graphColors) in.radius = 0, in.sigma = 0;
  return in;
}

void GraphSplattingInteractorComponent::computeOrReuseField() {
  const FieldInputs inputs = fieldInputs();
  if (keptField.valid && keptField.inputs == inputs) {
    colorMappingInputTexId = keptField.texture;
    frameInfo.weight = keptField.info.weight;
    frameInfo.skippedWeights = keptField.info.skippedWeights;
    // What the reduction of the same field would do: the same strict comparisons.
    if (keptField.min < *minVar) *minVar = keptField.min;
    if (keptField.max > *maxVar) *maxVar = keptField.max;
    return;
  }
  if (keptField.valid && densityInputs(keptField.inputs) == densityInputs(inputs)) {
    // Only the blur changed: its input, and the depths the density pass left for its depth
    // test, are still in the target; the state is the one that pass leaves.
    colorMappingInputTexId = densityTexId;
    frameInfo.weight = keptField.info.weight;
    frameInfo.skippedWeights = keptField.info.skippedWeights;
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  } else {
    generateDensityMap();
    ++densityComputations_;
  }
  if (configWidget->splattingEnabled()) {
    GlProfileScope scope("blur");
    computeSplatField();
  }
  glFinish();
  {
    GlProfileScope scope("reduction");
    computeSplatFieldMinMaxWithGPUReduction();
  }
  ++fieldComputations_;
  keptField.valid = true;
  keptField.inputs = inputs;
  // The passes write properties of their own over the graph (the edge colour sizes): what they
  // leave is the count the next frame compares with.
  keptField.inputs.graphModifications = graph ? graph->modificationCount() : 0;
  keptField.texture = colorMappingInputTexId;
  keptField.min = reducedMin;
  keptField.max = reducedMax;
  keptField.info.weight = frameInfo.weight;
  keptField.info.skippedWeights = frameInfo.skippedWeights;
}

void GraphSplattingInteractorComponent::clearViewUnlessKeptInBackground() {
  if (configWidget->keepOriginalGraphImageInBackground()) return;
  const Color backgroundColor = glWidget->getScene()->getBackgroundColor();
  glClearColor(backgroundColor.getR() / 255.f, backgroundColor.getG() / 255.f, backgroundColor.getB() / 255.f, 0.f);
  glClearStencil(0xFFFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GraphSplattingInteractorComponent::recordFrame() {
  warnedFailure.clear();
  frameInfo.drawn = true;
  frameInfo.failure.clear();
  frameInfo.width = width;
  frameInfo.height = height;
  frameInfo.min = *minVar;
  frameInfo.max = *maxVar;
  frameInfo.logarithmic = configWidget->getMappingType() == LOGARITHMIC;
  frameInfo.splatted = configWidget->splattingEnabled();
  frameInfo.radius = convolutionRadius;
  frameInfo.bumpmapped = configWidget->bumpmapSplatting();
  frameInfo.graphColors = graphColorCondition();
}

// Builds every missing fixed program; after the first frame this only tests pointers.
void GraphSplattingInteractorComponent::createShaders() {
  programs.createMissing();
  // Only a chosen weight needs it: without one, the component builds what it always did.
  if (!weightName.empty()) programs.createWeightedMean();
}

// After a settings change: refills the colour-scale texture, rebuilds the convolution program
// when the radius changed, and resets the range kept across frames.
void GraphSplattingInteractorComponent::setupInteractor() {
  if (!confModified) return;
  if (!colorScaleTextureId) glGenTextures(1, &colorScaleTextureId);
  fillColorScaleTexture(configWidget->getColorScale(), colorScaleTextureId);
  const int radius = configWidget->getSplattingRadius();
  if (radius != splattingRadius) convolutionRadius = buildConvolutionProgram(radius);
  splattingRadius = radius;
  min = kLargestFloat;
  max = -kLargestFloat;
}

int GraphSplattingInteractorComponent::buildConvolutionProgram(int radius) {
  auto tryBuild = [this](int r) {
    programs.replaceConvolution(generateGaussianKernelConvolutionFragmentShader(r));
    if (r <= largestRadiusBuilt) return true;
    // A failure here is expected while searching: keep its log off the warning stream.
    const bool ok = SplattingPrograms::buildQuietly(*splattingFragmentShader);
    if (ok) largestRadiusBuilt = std::max(largestRadiusBuilt, r);
    else smallestRadiusFailed = std::min(smallestRadiusFailed, r);
    return ok;
  };

  // The kernel is a uniform array: no radius beyond the uniform storage can build, so bound the
  // search there before anything large is generated.
  GLint components = 0;
  glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, &components);
  const int storageBound = components > 8 ? (components - 8) / 2 : 1;
  int wanted = std::max(1, std::min(radius, storageBound));
  wanted = std::min(wanted, smallestRadiusFailed - 1);
  if (wanted >= 1 && tryBuild(wanted) && wanted == radius) return radius;

  if (!splattingFragmentShader->isBuilt()) {
    int lo = std::max(1, std::min(largestRadiusBuilt, wanted)), hi = wanted;
    // Invariant: lo builds (radius 1 always does), hi does not.
    if (!tryBuild(lo)) lo = 1;
    while (hi - lo > 1) {
      const int mid = lo + (hi - lo) / 2;
      if (tryBuild(mid)) lo = mid;
      else hi = mid;
    }
    // Not even radius 1 builds: the program check reports it, not as a radius the GPU limits.
    if (!tryBuild(lo)) return lo;
    wanted = lo;
  }
  warning() << "Warning: a splatting radius of " << radius << " is more than this OpenGL implementation can build; "
            << "using the largest radius that builds, " << wanted << "." << std::endl;
  return wanted;
}

// Creates the four render targets at the widget's size with their added textures; when one is
// incomplete none is kept and the size is remembered as failed.
void GraphSplattingInteractorComponent::createFrameBuffers(int width, int height) {
  // New textures: nothing kept in the old ones is there (GL may even reuse their names).
  ++targetsGeneration;
  keptField = KeptField();
  targetFailure = targets.create(glWidget, width, height);
  failedTargetWidth = targetFailure.empty() ? -1 : width;
  failedTargetHeight = targetFailure.empty() ? -1 : height;
}

void GraphSplattingInteractorComponent::destroyFrameBuffers() {
  keptField = KeptField();
  targets.release();
}

bool GraphSplattingInteractorComponent::edgeHasAnEndOnScreen(unsigned int edgeId, const GlNodeBoxes &boxes,
                                                             const GlViewportMap &map) const {
  const edge e(edgeId);
  const BoundingBox srcGlBB = boxes(graph->source(e));
  const BoundingBox tgtGlBB = boxes(graph->target(e));
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  auto inside = [&](const Coord &p) {
    const float x = map.x(p.x), y = map.y(p.y);
    return x >= 0.f && x <= w && y >= 0.f && y <= h;
  };
  if (inside(srcGlBB[0]) || inside(srcGlBB[1])) return true;
  if (inside(tgtGlBB[0]) || inside(tgtGlBB[1])) return true;
  // A bent edge also counts when its polyline passes over the screen.
  for (const Coord &p : boxes.layout()->getEdgeBends(e))
    if (inside(p)) return true;
  return false;
}

// Draws the calculator's edges with the input data's colours and sizes, each at its level of
// detail, leaving out those with no end on screen when the restriction is on.
void GraphSplattingInteractorComponent::drawSelectedEdges(const std::vector<ComplexEntityLODUnit> &entries,
                                                          const GlGraphInputData *data, bool restriction) {
  const GlNodeBoxes boxes(data);
  const GlViewportMap map(*camera);
  GlEdge glEdge;
  for (const ComplexEntityLODUnit &entry : entries) {
    if (restriction && !edgeHasAnEndOnScreen(entry.id, boxes, map)) continue;
    glEdge.id = entry.id;
    glEdge.draw(entry.lod, data, camera);
  }
}

// Reads the graph; writes densityTexId (additive counts of the white elements) and, under the
// graph-colour condition, edgesRenderingTexId or colorSumTexId. Leaves blending off, depth test
// on (GL_LEQUAL) and the composite's own rendering parameters back.
void GraphSplattingInteractorComponent::generateDensityMap() {
  const DoubleProperty *weight = frameWeight(configWidget->edgeSplatting());
  GlGraphComposite *composite = glWidget->getScene()->getGlGraphComposite();
  if (!composite || !splattingInputData || !graph) {
    fboDensityAndSplatField->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fboDensityAndSplatField->release();
    colorMappingInputTexId = densityTexId;
    return;
  }
  GlGraphInputData *inputData = composite->getInputData();
  SizeProperty *currentViewSize = splattingInputData->getElementSize();
  GlProfileScope densityScope("density");

  fboDensityAndSplatField->bind();
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  camera->initGl();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  GlGraphRenderingParameters renderingParameters = composite->getRenderingParameters();
  const GlGraphRenderingParameters oriRenderingParameters = composite->getRenderingParameters();

  GlCPULODCalculator lodCalculator;
  lodCalculator.setInputData(splattingInputData.get());

  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);

  GlNode glNode;
  const bool edges = configWidget->edgeSplatting();
  const bool restriction = configWidget->edgeSplattingRestriction();
  auto weighted = std::make_unique<WeightedDrawing>(splattingInputData.get(), weight);
  if (edges) {
    lodCalculator.setRenderingEntitiesFlag(RenderingEdges);
    renderingParameters.setDisplayEdges(true);
    renderingParameters.setDisplayNodes(false);
    composite->setRenderingParameters(renderingParameters);
    splattingInputData->setRenderingParameters(&renderingParameters);
    {
      GlProfileScope selection("density selection");
      GlLayer fakeLayer("fakeLayer", camera, false);
      fakeLayer.acceptVisitor(&lodCalculator);
      composite->visitGraphElements(&lodCalculator);
      const Vector4i &viewport = glWidget->getScene()->getViewport();
      lodCalculator.compute(viewport, viewport);
      selection.end();
      GlProfileScope drawing("density drawing");
      drawSelectedEdges(lodCalculator.getResult().front().edgesLODVector, splattingInputData.get(), restriction);
    }
  } else {
    lodCalculator.setRenderingEntitiesFlag(RenderingNodes);
    renderingParameters.setDisplayNodes(true);
    renderingParameters.setDisplayEdges(false);
    composite->setRenderingParameters(renderingParameters);
    {
      GlProfileScope selection("density selection");
      GlLayer fakeLayer("fakeLayer", camera, false);
      fakeLayer.acceptVisitor(&lodCalculator);
      composite->visitGraphElements(&lodCalculator);
      selection.end();
      GlProfileScope drawing("density drawing");
      for (const ComplexEntityLODUnit &entry : lodCalculator.getResult().front().nodesLODVector) {
        glNode.id = entry.id;
        glNode.draw(100, splattingInputData.get(), camera);
      }
    }
  }

  weighted.reset();
  glDisable(GL_BLEND);
  fboDensityAndSplatField->release();
  colorMappingInputTexId = densityTexId;
  densityScope.end();

  if (configWidget->edgeSplatting() && configWidget->bumpmapSplatting() &&
      (configWidget->useGraphColorsForDiffuseMap() || configWidget->useMeanGraphColorsForDiffuseMap())) {
    // Edge colour pass: the edges again, in their own colours and much wider.
    GlProfileScope scope("edge colours");
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    const bool mean = configWidget->useMeanGraphColorsForDiffuseMap();
    QGLFramebufferObject *target = mean ? fboDensityAndSplatField.get() : fboColorSplatting.get();
    target->bind();
    glDrawBuffer(mean ? GL_COLOR_ATTACHMENT3_EXT : GL_COLOR_ATTACHMENT0_EXT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (mean) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    renderingParameters.setEdgeSizeInterpolate(false);
    renderingParameters.setEdgesMaxSizeToNodesSize(false);
    composite->setRenderingParameters(renderingParameters);

    SizeProperty viewSizeTmp(graph, "");
    const float radiusFactor = static_cast<float>(configWidget->getSplattingRadius()) / 5.f;
    const float sigmaFactor = configWidget->getSplattingSigma() / 3.f;
    viewSizeTmp.copyFrom(*currentViewSize);
    for (edge e : graph->edges()) {
      Size s = currentViewSize->getEdgeValue(e);
      for (unsigned i = 0; i < 3; ++i) s[i] = s[i] * radiusFactor * sigmaFactor * 20.f;
      viewSizeTmp.setEdgeValue(e, s);
    }
    inputData->setElementSize(&viewSizeTmp);
    camera->initGl();
    {
      // Mean colours weigh each edge's colour as the density weighs the edge.
      const WeightedDrawing weightedColors(inputData, mean ? weight : nullptr);
      drawSelectedEdges(lodCalculator.getResult().front().edgesLODVector, inputData, restriction);
    }
    inputData->setElementSize(currentViewSize);
    target->release();
    glPopAttrib();
  }

  composite->setRenderingParameters(oriRenderingParameters);
  splattingInputData->setRenderingParameters(composite->getRenderingParametersPointer());
}

// Reads densityTexId; writes splatFieldFirstPassTexId (horizontal) then splatFieldTexId.
void GraphSplattingInteractorComponent::computeSplatField() {
  fboDensityAndSplatField->bind();
  camera2D->initGl();
  blurIntoAttachments1And2(densityTexId, splatFieldFirstPassTexId, 0.f);
  fboDensityAndSplatField->release();
  colorMappingInputTexId = splatFieldTexId;
}

// The separable Gaussian blur shared by the field and the colour image: inputTexId through the
// horizontal pass into attachment 1 (firstPassTexId), then the vertical pass into attachment 2
// of the bound target, each cleared first to (c, c, c, 0).
void GraphSplattingInteractorComponent::blurIntoAttachments1And2(GLuint inputTexId, GLuint firstPassTexId,
                                                                 float clearGrey) {
  const int r = convolutionRadius;
  const std::unique_ptr<float[]> gaussianKernel(generateGaussianKernel(r, configWidget->getSplattingSigma()));
  splattingFragmentShader->activate();
  splattingFragmentShader->setUniformFloatArray("gaussianKernel", 2 * r + 1, gaussianKernel.get());
  splattingFragmentShader->setUniformBool("horizontalPass", true);
  splattingFragmentShader->setUniformTextureSampler("densityMap", 0);
  splattingFragmentShader->setUniformFloat("stepW", 1.f / static_cast<float>(width));
  splattingFragmentShader->setUniformFloat("stepH", 1.f / static_cast<float>(height));

  glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
  glClearColor(clearGrey, clearGrey, clearGrey, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  drawTexturedQuad(width, height, inputTexId);

  glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
  glClearColor(clearGrey, clearGrey, clearGrey, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  splattingFragmentShader->setUniformBool("horizontalPass", false);
  drawTexturedQuad(width, height, firstPassTexId);

  splattingFragmentShader->desactivate();
}

// Reads colorMappingInputTexId; halves a copy of it down to one texel keeping the smallest red
// and the largest green, reads that texel back and widens *minVar / *maxVar.
// Only the occupied corner of the square is touched: each level w x h is followed by a
// one-texel border of the neutral value (column w when w is odd, row h when h is odd), which is
// all that the next halving of ceil(w / 2) x ceil(h / 2) texels reads beyond the data, so the
// result is the full square's without clearing or halving the empty rest of it.
void GraphSplattingInteractorComponent::computeSplatFieldMinMaxWithGPUReduction() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  fboReduction->bind();
  const int S = fboReduction->width();
  loadPixelProjection(S, S);

  glClearColor(kLargestFloat, -kLargestFloat, 0, 0);
  // The neutral border right of and above the w x h level just written into the draw buffer.
  // The next halving reads texels 2x and 2x + 1 of a row for x below ceil(w / 2): column w only
  // when w is odd, and likewise row h; an even side needs no border (each clear costs about as
  // much as a small level's halving).
  const auto clearBorder = [S](int w, int h) {
    const bool column = w % 2 == 1 && w < S, row = h % 2 == 1 && h < S;
    if (!column && !row) return;
    glEnable(GL_SCISSOR_TEST);
    if (column) {
      glScissor(w, 0, 1, std::min(h + 1, S));
      glClear(GL_COLOR_BUFFER_BIT);
    }
    if (row) {
      glScissor(0, h, std::min(w + 1, S), 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
  };

  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  setMaterial(Color(255, 255, 255, 255));
  drawTexturedQuad(width, height, colorMappingInputTexId);
  clearBorder(width, height);

  const unsigned int currentInputSize = S;
  GLuint texToBind = reductionTex1Id;
  GLenum drawBufferToBind = GL_COLOR_ATTACHMENT1_EXT;
  GLenum lastDrawBufferBound = GL_COLOR_ATTACHMENT0_EXT;
  unsigned int nbPasses = 0;
  while ((1u << nbPasses) < currentInputSize) ++nbPasses;

  reductionMinMaxShader->activate();
  reductionMinMaxShader->setUniformTextureSampler(reductionInputSamplerName, 0);
  reductionMinMaxShader->setUniformFloat("step", 1.f / static_cast<float>(S));
  glEnable(GL_TEXTURE_2D);
  int occupiedW = width, occupiedH = height;
  for (unsigned int i = 0; i < nbPasses; ++i) {
    occupiedW = (occupiedW + 1) / 2;
    occupiedH = (occupiedH + 1) / 2;
    glDrawBuffer(drawBufferToBind);
    glBindTexture(GL_TEXTURE_2D, texToBind);
    drawSquareCorner(static_cast<float>(occupiedW), static_cast<float>(occupiedH), static_cast<float>(S));
    if (i + 1 < nbPasses) clearBorder(occupiedW, occupiedH);
    if (texToBind == reductionTex1Id) {
      texToBind = reductionTex2Id;
      drawBufferToBind = GL_COLOR_ATTACHMENT0_EXT;
      lastDrawBufferBound = GL_COLOR_ATTACHMENT1_EXT;
    } else {
      texToBind = reductionTex1Id;
      drawBufferToBind = GL_COLOR_ATTACHMENT1_EXT;
      lastDrawBufferBound = GL_COLOR_ATTACHMENT0_EXT;
    }
  }
  glDisable(GL_TEXTURE_2D);
  reductionMinMaxShader->desactivate();

  float gpuResult[4] = {0, 0, 0, 0};
  glReadBuffer(lastDrawBufferBound);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, gpuResult);
  fboReduction->release();

  reducedMin = gpuResult[0];
  reducedMax = gpuResult[1];
  if (gpuResult[0] < *minVar) *minVar = gpuResult[0];
  if (gpuResult[1] > *maxVar) *maxVar = gpuResult[1];
  glPopAttrib();
}

void GraphSplattingInteractorComponent::setRangeUniforms() {
  float lo = *minVar;
  const float hi = *maxVar;
  // A uniform field (minimum equal to maximum) would divide 0 by 0: map it to the colour at 1,
  // as the logarithmic mapping does for the maximum.
  if (!(hi > lo)) lo = hi - std::max(1.f, std::fabs(hi) * 1e-3f);
  splattingColorMappingFragmentShader->setUniformFloat("min", lo);
  splattingColorMappingFragmentShader->setUniformFloat("max", hi);
}

// Step A writes diffuseMapTexId from the field through the colour scale; under the graph-colour
// condition the edge colours (or their per-pixel means) are then blurred into
// colorSplattingTexId. Leaves unit 0 active, no program, no framebuffer.
void GraphSplattingInteractorComponent::generateDiffuseMap() {
  GlProfileScope mappingScope("colour mapping");
  fboDiffuseHeightAndNormalMap->bind();
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  camera2D->initGl();
  glClearColor(1, 1, 1, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glActiveTexture(GL_TEXTURE1);
  glEnable(GL_TEXTURE_1D);
  glBindTexture(GL_TEXTURE_1D, colorScaleTextureId);
  glActiveTexture(GL_TEXTURE0);
  splattingColorMappingFragmentShader->activate();
  splattingColorMappingFragmentShader->setUniformTextureSampler("colorScale", 1);
  splattingColorMappingFragmentShader->setUniformTextureSampler("densityMap", 0);
  setRangeUniforms();
  splattingColorMappingFragmentShader->setUniformBool("logMapping", configWidget->getMappingType() == LOGARITHMIC);
  drawTexturedQuad(width, height, colorMappingInputTexId);
  splattingColorMappingFragmentShader->desactivate();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_1D, 0);
  glDisable(GL_TEXTURE_1D);
  glActiveTexture(GL_TEXTURE0);
  fboDiffuseHeightAndNormalMap->release();
  mappingScope.end();

  if (!graphColorCondition()) return;

  GlProfileScope diffuseScope("diffuse");
  fboColorSplatting->bind();
  camera2D->initGl();
  // This target's depth buffer holds the edges' depths (or stale ones): the full-target quads of
  // the mean and of the blur must not be tested against it, or edges nearer than z = 0 leave holes.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  if (configWidget->useMeanGraphColorsForDiffuseMap()) {
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, colorSumTexId);
    glActiveTexture(GL_TEXTURE0);
    GlShaderProgram *meanShader = frameInfo.weight.empty() ? colorSplattingShader.get()
                                                           : programs.get().weightedColorSplattingShader.get();
    meanShader->activate();
    meanShader->setUniformTextureSampler("densityTexture", 0);
    meanShader->setUniformTextureSampler("colorSumTexture", 1);
    drawTexturedQuad(width, height, densityTexId);
    meanShader->desactivate();
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }

  // Same kernel and program as the field, so the colours spread exactly as far as the density.
  blurIntoAttachments1And2(edgesRenderingTexId, colorSplattingFirstPassTexId, 1.f);
  glPopAttrib();
  fboColorSplatting->release();
}

// Writes heightMapTexId (the field through the grey scale, with the mapping of step A) and
// normalMapTexId (the chosen gradient filter of the heights, steepened by the scale factor).
void GraphSplattingInteractorComponent::generateNormalMap() {
  fboDiffuseHeightAndNormalMap->bind();
  glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
  camera2D->initGl();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glActiveTexture(GL_TEXTURE1);
  glEnable(GL_TEXTURE_1D);
  glBindTexture(GL_TEXTURE_1D, grayScaleTextureId);
  glActiveTexture(GL_TEXTURE0);
  splattingColorMappingFragmentShader->activate();
  splattingColorMappingFragmentShader->setUniformTextureSampler("colorScale", 1);
  splattingColorMappingFragmentShader->setUniformTextureSampler("densityMap", 0);
  setRangeUniforms();
  drawTexturedQuad(width, height, colorMappingInputTexId);
  splattingColorMappingFragmentShader->desactivate();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_1D, 0);
  glDisable(GL_TEXTURE_1D);
  glActiveTexture(GL_TEXTURE0);

  const std::string filterName = configWidget->getNormalMapFilterName();
  glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);

  GlShaderProgram *program = normalMapGen9x9FragmentShader.get();
  const float *filter = filter9x9;
  int filterSize = 72;
  if (filterName == SOBEL_3X3) program = normalMapGen3x3FragmentShader.get(), filter = sobelFilter3x3, filterSize = 6;
  else if (filterName == PREWITT_3X3)
    program = normalMapGen3x3FragmentShader.get(), filter = prewittFilter3x3, filterSize = 6;
  else if (filterName == SOBEL_5X5) program = normalMapGen5x5FragmentShader.get(), filter = sobelFilter5x5, filterSize = 20;
  else if (filterName == PREWITT_5X5)
    program = normalMapGen5x5FragmentShader.get(), filter = prewittFilter5x5, filterSize = 20;

  program->activate();
  program->setUniformTextureSampler("splatTexture", 0);
  // A view one texel wide or high has no neighbour: any finite step reads the same texel.
  program->setUniformFloat("stepWidth", width > 1 ? 1.f / static_cast<float>(width - 1) : 1.f);
  program->setUniformFloat("stepHeight", height > 1 ? 1.f / static_cast<float>(height - 1) : 1.f);
  program->setUniformFloatArray("filter", filterSize, filter);
  program->setUniformFloat("scaleFactor", configWidget->getBumpmappingScaleFactor());
  drawTexturedQuad(width, height, heightMapTexId);
  program->desactivate();
  fboDiffuseHeightAndNormalMap->release();
}

// Draws the lit relief into the view: normal map on unit 0, diffuse image on unit 1, one
// indexed quad from the process-wide buffers, blended over the framebuffer.
void GraphSplattingInteractorComponent::renderSplatFieldWithBumpMapping() {
  if (!usesLightingQuad) {
    acquireLightingQuad();
    usesLightingQuad = true;
  }
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(width / 2.f, height / 2.f, 0.f);
  // z is scaled by 1, not 0: the quad lies at z = 0 either way, and the normal matrix needs an
  // invertible model-view.
  glScalef(width / 2.f, height / 2.f, 1.f);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_CULL_FACE);
  glEnable(GL_STENCIL_TEST);

  glActiveTexture(GL_TEXTURE1);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, graphColorCondition() ? colorSplattingTexId : diffuseMapTexId);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, normalMapTexId);

  glBindBuffer(GL_ARRAY_BUFFER, quadVerticesVboId);
  glVertexPointer(4, GL_FLOAT, vsize, reinterpret_cast<const void *>(0));
  glNormalPointer(GL_FLOAT, vsize, reinterpret_cast<const void *>(48));
  glClientActiveTexture(GL_TEXTURE4);
  glTexCoordPointer(3, GL_FLOAT, vsize, reinterpret_cast<const void *>(36));
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE3);
  glTexCoordPointer(3, GL_FLOAT, vsize, reinterpret_cast<const void *>(24));
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glTexCoordPointer(2, GL_FLOAT, vsize, reinterpret_cast<const void *>(16));
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);

  bumpmappingShader->activate();
  bumpmappingShader->setUniformVec3Float("dirToEye", 0, 0, 1);
  bumpmappingShader->setUniformVec3Float("dirToLight", 0, 0, 1);
  bumpmappingShader->setUniformTextureSampler("normalMap", 0);
  bumpmappingShader->setUniformTextureSampler("diffuseMap", 1);
  bumpmappingShader->setUniformColor("lightAmbientColor", configWidget->getAmbientColor());
  bumpmappingShader->setUniformColor("lightDiffuseColor", configWidget->getDiffuseColor());
  bumpmappingShader->setUniformColor("lightSpecularColor", configWidget->getSpecularColor());
  bumpmappingShader->setUniformBool("enableSpecular", configWidget->useSpecular());
  bumpmappingShader->setUniformFloat("specularExponent", configWidget->getSpecularExponent());
  bumpmappingShader->setUniformBool("heightToAlpha", configWidget->useGraphColorsForDiffuseMap() ||
                                                         configWidget->useMeanGraphColorsForDiffuseMap());

  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndicesVboId);
  glDrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, reinterpret_cast<const void *>(0));

  bumpmappingShader->desactivate();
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
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
  glPopAttrib();
}

// The plain display: diffuseMapTexId blended over the view.
void GraphSplattingInteractorComponent::renderSplatFieldWithColorMapping() {
  camera2D->initGl();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_STENCIL_TEST);
  setMaterial(Color(255, 255, 255, 255));
  drawTexturedQuad(width, height, diffuseMapTexId);
}

GLuint GraphSplattingInteractorComponent::texture(Texture which) const {
  switch (which) {
  case Texture::Density: return densityTexId;
  case Texture::Field: return frameInfo.splatted ? splatFieldTexId : densityTexId;
  case Texture::Diffuse: return diffuseMapTexId;
  case Texture::Height: return heightMapTexId;
  case Texture::Normal: return normalMapTexId;
  case Texture::ColorSplat: return colorSplattingTexId;
  case Texture::ColorScale: return colorScaleTextureId;
  }
  return 0;
}

float GraphSplattingInteractorComponent::fieldValueAt(int x, int y) const {
  if (!frameInfo.drawn || !glWidget || !fboDensityAndSplatField || x < 0 || y < 0 || x >= frameInfo.width ||
      y >= frameInfo.height)
    return std::numeric_limits<float>::quiet_NaN();
  glWidget->makeCurrent();
  float texel[4] = {0, 0, 0, 0};
  fboDensityAndSplatField->bind();
  glReadBuffer(frameInfo.splatted ? GL_COLOR_ATTACHMENT2_EXT : GL_COLOR_ATTACHMENT0_EXT);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, texel);
  fboDensityAndSplatField->release();
  return texel[0];
}

float GraphSplattingInteractorComponent::rangeFraction(float value) const {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  if (!frameInfo.drawn || !std::isfinite(value)) return nan;
  const float hi = frameInfo.max;
  if (frameInfo.logarithmic) {
    const float denominator = std::log(hi + 1);
    return denominator != 0 && std::isfinite(denominator) ? std::log(value + 1) / denominator : nan;
  }
  // The same widening of an empty range as setRangeUniforms.
  float lo = frameInfo.min;
  if (!(hi > lo)) lo = hi - std::max(1.f, std::fabs(hi) * 1e-3f);
  return (value - lo) / (hi - lo);
}

} // namespace mrv
