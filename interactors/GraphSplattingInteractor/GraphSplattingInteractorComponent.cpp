// The splatting component: deferred start, settings, render targets, programs and the passes of
// the frame cycle, from the density map to the colour-mapped or lit field over the view.
#include "GraphSplattingInteractorComponent.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "GraphSplattingShaders.h"

#include "mrv/ColorScale.h"
#include "mrv/GlCPULODCalculator.h"
#include "mrv/GlElements.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlMainView.h"
#include "mrv/GlMainWidget.h"
#include "mrv/GlPixelPass.h"
#include "mrv/GlProfiler.h"
#include "mrv/GlShaderProgram.h"
#include "mrv/GlStateGuard.h"
#include "mrv/OpenGlConfigManager.h"
#include "mrv/Warning.h"

#include <QGLContext>
#include <QGLFramebufferObject>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <limits>
#include <memory>
#include <vector>

namespace mrv {

namespace {

bool canDraw = false;
constexpr float kLargestFloat = 3.4028235e38f;
// The CPU blur's largest radius: beyond the sides of the largest view a kernel adds nothing
// but clamped edge texels.
constexpr int kLargestCpuRadius = 2048;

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

// The passes bind their inputs on the active unit and sample units 0 and 1, some through
// fixed-function quads: they start from unit 0 with no program and none of the texturing the host
// may have left on (all back when the frame's state guard ends).
void startFromUnit0WithoutTexturing() {
  glUseProgram(0);
  GLint textureUnits = 1;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &textureUnits);
  for (GLint unit = textureUnits - 1; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP}) glDisable(target);
  }
  glClientActiveTexture(GL_TEXTURE0);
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
  colorScaleTexture.release();
  grayScaleTexture.release();
  lightingQuad.reset();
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

namespace {

// "'a', 'b', 'c' and 4 more": the first few elements by label (by index without one).
std::string firstNames(const Graph &graph, bool edges, const std::vector<unsigned> &ids, unsigned total) {
  const auto *label = dynamic_cast<const StringProperty *>(graph.getProperty("label"));
  auto name = [&](node n) {
    const std::string text = label ? label->getNodeValue(n) : std::string();
    return "'" + (text.empty() ? "#" + std::to_string(n.id) : text.substr(0, 60)) + "'";
  };
  std::string list;
  for (unsigned id : ids) {
    if (!list.empty()) list += ", ";
    if (!edges) {
      list += name(node(id));
    } else {
      const std::pair<node, node> &ends = graph.ends(edge(id));
      list += name(ends.first) + " -> " + name(ends.second);
    }
  }
  if (total > ids.size()) list += " and " + std::to_string(total - ids.size()) + " more";
  return list;
}

constexpr size_t kNamedElements = 5;

} // namespace

const DoubleProperty *GraphSplattingInteractorComponent::frameWeight(const std::string &name, bool edges, bool cpu) {
  const bool placesChanged = checkPositions(edges);
  if (name.empty() || !graph) {
    drawableElements_ = positionCheck.elements - positionCheck.skipped;
    return nullptr;
  }
  const DoubleProperty *weight = densityWeight(*graph, name);
  const bool usable = weight && (cpu || WeightedDrawing::supported());
  WeightCheck check;
  check.valid = true;
  check.property = usable ? weight : nullptr;
  check.edges = edges;
  check.modifications = graph->modificationCount();
  // The values are counted again only when the graph may have changed since the last count.
  bool recountDrawable = placesChanged;
  if (!(check.property == weightCheck.property && check.edges == weightCheck.edges &&
        check.modifications == weightCheck.modifications && weightCheck.valid)) {
    std::vector<unsigned> named[5];
    if (usable) {
      check.elements = edges ? graph->numberOfEdges() : graph->numberOfNodes();
      const double largest = largestSummableWeight(*graph, edges);
      for (unsigned id = 0; id < check.elements; ++id) {
        const double w = edges ? weight->getEdgeValue(edge(id)) : weight->getNodeValue(node(id));
        const splat::WeightFit fit = splat::weightFit(w, largest);
        if (fit == splat::WeightFit::Fits) continue;
        const int k = static_cast<int>(fit);
        ++check.skipped;
        if (++check.byFit[k] <= kNamedElements) named[k].push_back(id);
      }
    }
    recountDrawable = true;
    const bool news = !(weightCheck.valid && check.property == weightCheck.property &&
                        check.edges == weightCheck.edges && check.elements == weightCheck.elements &&
                        check.skipped == weightCheck.skipped &&
                        std::equal(std::begin(check.byFit), std::end(check.byFit), std::begin(weightCheck.byFit)));
    weightCheck = check;
    const char *kind = edges ? "edges" : "nodes";
    if (news && !weight)
      warning() << "Weight '" << name << "': the graph has no numeric property of that name; the density counts "
                << kind << std::endl;
    else if (news && !usable)
      warning() << "Weight '" << name << "': this OpenGL clamps colours to [0, 1], so weights cannot be summed; "
                << "the density counts " << kind << std::endl;
    else if (news && check.skipped) {
      // One warning: each reason with the first few elements by name, and its count when there
      // are several reasons.
      const int reasons = int(std::count_if(std::begin(check.byFit) + 1, std::end(check.byFit), [](unsigned c) { return c > 0; }));
      std::string why;
      for (int k = 1; k < 5; ++k) {
        if (!check.byFit[k]) continue;
        const std::string names = firstNames(*graph, edges, named[k], check.byFit[k]);
        why += (why.empty() ? "" : "; ") + std::string(splat::weightFitReason(static_cast<splat::WeightFit>(k))) + ": " +
               (reasons > 1 ? std::to_string(check.byFit[k]) + " (" + names + ")" : names);
      }
      warning() << "Weight '" << name << "': " << check.skipped << " of " << check.elements << " " << kind
                << " left out, their weights being " << why << std::endl;
    }
  }
  if (recountDrawable) {
    if (!weightCheck.property) {
      drawableElements_ = positionCheck.elements - positionCheck.skipped;
    } else {
      const double largest = largestSummableWeight(*graph, edges);
      unsigned drawable = 0;
      for (unsigned id = 0; id < weightCheck.elements; ++id)
        drawable += splat::weightFit(edges ? weight->getEdgeValue(edge(id)) : weight->getNodeValue(node(id)), largest) ==
                        splat::WeightFit::Fits &&
                    framablePositions(*splattingInputData, edges, id);
      drawableElements_ = drawable;
    }
  }
  return usable ? weight : nullptr;
}

bool GraphSplattingInteractorComponent::checkPositions(bool edges) {
  if (!graph || !splattingInputData) return false;
  PositionCheck check;
  check.valid = true;
  check.graph = graph;
  check.edges = edges;
  check.modifications = graph->modificationCount();
  if (positionCheck.valid && check.graph == positionCheck.graph && check.edges == positionCheck.edges &&
      check.modifications == positionCheck.modifications)
    return false;
  check.elements = edges ? graph->numberOfEdges() : graph->numberOfNodes();
  std::vector<unsigned> named;
  for (unsigned id = 0; id < check.elements; ++id)
    if (!framablePositions(*splattingInputData, edges, id) && ++check.skipped <= kNamedElements) named.push_back(id);
  const bool news = !(positionCheck.valid && check.graph == positionCheck.graph && check.edges == positionCheck.edges &&
                      check.elements == positionCheck.elements && check.skipped == positionCheck.skipped);
  positionCheck = check;
  if (news && check.skipped)
    warning() << check.skipped << " of " << check.elements << (edges ? " edges" : " nodes")
              << " left out, their positions being " << splat::positionFitReason() << ": "
              << firstNames(*graph, edges, named, check.skipped) << std::endl;
  return true;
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
  grayScaleTexture.upload(sampleColorScale(grayScale));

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

splat::FrameValue GraphSplattingInteractorComponent::currentFrameValue() {
  if (!glWidget || !camera) return {readSplatSettings(*configWidget), splat::FrameInputs()};
  return readFrameValue(*configWidget, *glWidget, *camera, weightName, convolutionRadius);
}

bool GraphSplattingInteractorComponent::draw(GlMainWidget *glMainWidget) {
  if (!canDraw || !glWidget) return false;
  if (engine_ == Engine::Cpu) return drawCpuFrame(glMainWidget);
  lastFrameCpu_ = false;
  const GlStateGuard hostState;
  startFromUnit0WithoutTexturing();
  // The panel is read once: every pass of the frame sees the same settings.
  const splat::SplatSettings settings = readSplatSettings(*configWidget);
  if (!prepareFrame(glMainWidget, settings)) return false;
  splat::FrameValue value{settings, readFrameInputs(*glWidget, *camera, weightName, convolutionRadius)};
  value.inputs.width = width;
  value.inputs.height = height;

  selectRange(settings);
  OpenGlConfigManager::getInst().setAntiAliasing(false);
  const Field field = computeOrReuseField(value);
  colorMappingInputTexId = field.texture;
  // The same strict comparisons whether the reduction ran or the kept range is used again.
  if (field.range.min < *minVar) *minVar = field.range.min;
  if (field.range.max > *maxVar) *maxVar = field.range.max;
  const splat::Range range{*minVar, *maxVar};

  GLuint diffuse = 0, colorSplat = 0;
  {
    GlProfileScope scope("colour mapping");
    diffuse = colorMappingPass(value, field.texture, range);
  }
  const bool graphColors = settings.graphColorCondition();
  if (graphColors) {
    GlProfileScope scope("diffuse");
    colorSplat = colorSplattingPass(value, field.maps);
  }

  hostState.bindSavedFramebuffers();
  clearViewUnlessKeptInBackground(value);
  if (settings.bumpmap) {
    NormalMaps normals;
    {
      GlProfileScope scope("normal map");
      normals = normalMapPass(value, field.texture, range);
    }
    hostState.bindSavedFramebuffers();
    GlProfileScope scope("lighting");
    lightingPass(value, normals.normal, graphColors ? colorSplat : diffuse);
  } else {
    GlProfileScope scope("display");
    displayPass(value, diffuse);
  }

  confModified = false;
  glFinish();
  frameInfo.weight = field.maps.weight;
  frameInfo.skippedWeights = field.maps.skippedWeights;
  recordFrame(value, range);
  return true;
}

// Nothing of the splatting is drawn yet when this fails, so the host's own picture stays.
bool GraphSplattingInteractorComponent::prepareFrame(GlMainWidget *glMainWidget, const splat::SplatSettings &settings) {
  createShaders();
  setupInteractor(settings);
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
void GraphSplattingInteractorComponent::selectRange(const splat::SplatSettings &settings) {
  minLoc = kLargestFloat;
  maxLoc = -kLargestFloat;
  if (settings.adjustToZoom) {
    minVar = &minLoc;
    maxVar = &maxLoc;
  } else {
    minVar = &min;
    maxVar = &max;
  }
}

bool GraphSplattingInteractorComponent::FieldKey::operator==(const FieldKey &o) const {
  return value == o.value && graph == o.graph && splattingData == o.splattingData && composite == o.composite &&
         layout == o.layout && size == o.size && color == o.color && parameters == o.parameters &&
         targetsGeneration == o.targetsGeneration;
}

// The value without what is read only after the field (the mapping, the colour scale,
// adjust-to-zoom, the background and the lighting), and the objects the density is drawn from:
// the graph composite's input data and rendering parameters, the targets it is drawn into.
GraphSplattingInteractorComponent::FieldKey
GraphSplattingInteractorComponent::fieldKey(const splat::FrameValue &value) const {
  FieldKey key;
  key.value = value;
  splat::SplatSettings &s = key.value.settings;
  const bool graphColors = value.settings.graphColorCondition();
  s.mapping = splat::Mapping::Logarithmic;
  s.adjustToZoom = false;
  s.keepGraphImage = false;
  s.colorScale.clear();
  s.gradient = true;
  // The relief matters to the density only through the edge colour pass it may need.
  s.bumpmap = graphColors;
  s.diffuseSource = graphColors ? value.settings.diffuseSource : splat::DiffuseSource::Density;
  s.ambient = s.diffuse = s.specular = splat::Rgba8{};
  s.useSpecular = false;
  s.specularExponent = 0;
  s.normalFilter = splat::NormalFilter::Sobel3x3;
  s.scaleFactor = 0;
  key.value.inputs.background = splat::Rgba8{};

  key.graph = graph;
  key.splattingData = splattingInputData.get();
  if (GlGraphComposite *composite = glWidget->getScene()->getGlGraphComposite()) {
    key.composite = composite;
    key.parameters = composite->getRenderingParameters();
    const GlGraphInputData *data = composite->getInputData();
    key.layout = data->getElementLayout();
    key.size = data->getElementSize();
    key.color = data->getElementColor();
  }
  key.targetsGeneration = targetsGeneration;
  return key;
}

// The density pass reads neither whether the blur runs nor its program's radius, and the radius
// and sigma only to size the edge colour pass.
GraphSplattingInteractorComponent::FieldKey GraphSplattingInteractorComponent::densityKey(FieldKey key) {
  splat::FrameValue &v = key.value;
  v.settings.splatting = true;
  v.inputs.convolutionRadius = 0;
  if (!v.settings.graphColorCondition()) v.settings.radius = 0, v.settings.sigma = 0;
  return key;
}

GraphSplattingInteractorComponent::Field GraphSplattingInteractorComponent::computeOrReuseField(
    const splat::FrameValue &value) {
  const FieldKey key = fieldKey(value);
  if (keptField.valid && keptField.key == key) return keptField.field;
  Field field;
  if (keptField.valid && densityKey(keptField.key) == densityKey(key)) {
    // Only the blur changed: its input, and the depths the density pass left for its depth
    // test, are still in the target; the state is the one that pass leaves.
    field.maps = keptField.field.maps;
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  } else {
    field.maps = densityPass(value);
    ++densityComputations_;
  }
  field.texture = field.maps.density;
  if (value.settings.splatting) {
    GlProfileScope scope("blur");
    field.texture = blurPass(value, field.maps.density);
  }
  glFinish();
  {
    GlProfileScope scope("reduction");
    field.range = reductionPass(value, field.texture);
  }
  ++fieldComputations_;
  keptField.valid = true;
  keptField.key = key;
  // The passes write properties of their own over the graph (the edge colour sizes): what they
  // leave is the revision the next frame compares with.
  keptField.key.value.inputs.graphRevision = graph ? graph->modificationCount() : 0;
  keptField.field = field;
  return field;
}

void GraphSplattingInteractorComponent::clearViewUnlessKeptInBackground(const splat::FrameValue &value) {
  if (value.settings.keepGraphImage) return;
  const splat::Rgba8 &background = value.inputs.background;
  glClearColor(background[0] / 255.f, background[1] / 255.f, background[2] / 255.f, 0.f);
  glClearStencil(0xFFFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GraphSplattingInteractorComponent::recordFrame(const splat::FrameValue &value, splat::Range range) {
  warnedFailure.clear();
  lastValue_ = value;
  frameInfo.drawn = true;
  frameInfo.failure.clear();
  frameInfo.width = value.inputs.width;
  frameInfo.height = value.inputs.height;
  frameInfo.min = range.min;
  frameInfo.max = range.max;
  frameInfo.logarithmic = value.settings.mapping == splat::Mapping::Logarithmic;
  frameInfo.splatted = value.settings.splatting;
  frameInfo.radius = value.inputs.convolutionRadius;
  frameInfo.bumpmapped = value.settings.bumpmap;
  frameInfo.graphColors = value.settings.graphColorCondition();
}

// Builds every missing fixed program; after the first frame this only tests pointers.
void GraphSplattingInteractorComponent::createShaders() {
  programs.createMissing();
  // Only a chosen weight needs it: without one, the component builds what it always did.
  if (!weightName.empty()) programs.createWeightedMean();
}

void GraphSplattingInteractorComponent::setupInteractor() { setupInteractor(readSplatSettings(*configWidget)); }

// After a settings change: refills the colour-scale texture, rebuilds the convolution program
// when the radius changed, and resets the range kept across frames.
void GraphSplattingInteractorComponent::setupInteractor(const splat::SplatSettings &settings) {
  if (!confModified) return;
  colorScaleTexture.upload(settings.colorScale);
  const int radius = settings.radius;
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

// Draws the selected edges with the input data's colours and sizes, each at its level of detail.
void GraphSplattingInteractorComponent::drawSelectedEdges(const std::vector<SelectedElement> &elements,
                                                          const GlGraphInputData *data) {
  GlEdge glEdge;
  for (const SelectedElement &element : elements) {
    glEdge.id = element.id;
    glEdge.draw(element.lod, data, camera);
  }
}

// Writes densityTexId (additive counts, or weight sums, of the white elements) and, under the
// graph-colour condition, edgesRenderingTexId or colorSumTexId. Leaves blending off, depth test
// on (GL_LEQUAL) and the composite's own rendering parameters back.
GraphSplattingInteractorComponent::DensityMaps GraphSplattingInteractorComponent::densityPass(
    const splat::FrameValue &value) {
  DensityMaps maps;
  maps.density = densityTexId;
  const bool edges = value.settings.edges;
  const DoubleProperty *weight = frameWeight(value.inputs.weight, edges);
  if (weight) {
    maps.weight = value.inputs.weight;
    maps.skippedWeights = weightCheck.skipped;
  }
  GlGraphComposite *composite = glWidget->getScene()->getGlGraphComposite();
  if (!composite || !splattingInputData || !graph) {
    fboDensityAndSplatField->bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fboDensityAndSplatField->release();
    return maps;
  }
  GlGraphInputData *inputData = composite->getInputData();
  SizeProperty *currentViewSize = splattingInputData->getElementSize();
  GlProfileScope densityScope("density");

  fboDensityAndSplatField->bind();
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  camera->initGl();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  SplattedKindParameters kind(*composite, *splattingInputData, edges);

  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);

  GlProfileScope selectionScope("density selection");
  std::vector<SelectedElement> visible = selectVisibleElements(value, *camera, *composite, *splattingInputData);
  // The host's drawers skip the weights that cannot be summed too; leaving them out here, with
  // those whose sums could overflow and those the view cannot project, keeps the list the other
  // renderers of the density draw.
  // The edge colour pass draws the visible edges again; without it the list is not copied.
  const bool colourPass = value.settings.graphColorCondition();
  DensitySelection selection = withSummableWeights(colourPass ? visible : std::move(visible), weight, edges,
                                                   largestSummableWeight(*graph, edges));
  withProjectablePositions(selection, *splattingInputData, *camera, positionCheck.skipped > 0);
  const std::vector<SelectedElement> &drawn = selection.elements;
  selectionScope.end();
  {
    GlProfileScope drawing("density drawing");
    const WeightedDrawing weighted(splattingInputData.get(), weight);
    if (edges) {
      drawSelectedEdges(drawn, splattingInputData.get());
    } else {
      GlNode glNode;
      for (const SelectedElement &element : drawn) {
        glNode.id = element.id;
        glNode.draw(element.lod, splattingInputData.get(), camera);
      }
    }
  }

  glDisable(GL_BLEND);
  fboDensityAndSplatField->release();
  densityScope.end();

  if (value.settings.graphColorCondition()) {
    // Edge colour pass: the same edges again, in their own colours and much wider.
    GlProfileScope scope("edge colours");
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    const bool mean = value.settings.diffuseSource == splat::DiffuseSource::MeanGraphColors;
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

    kind.parameters().setEdgeSizeInterpolate(false);
    kind.parameters().setEdgesMaxSizeToNodesSize(false);
    kind.apply();

    SizeProperty viewSizeTmp(graph, "");
    const float radiusFactor = static_cast<float>(value.settings.radius) / 5.f;
    const float sigmaFactor = value.settings.sigma / 3.f;
    viewSizeTmp.copyFrom(*currentViewSize);
    for (edge e : graph->edges()) {
      Size s = currentViewSize->getEdgeValue(e);
      for (unsigned i = 0; i < 3; ++i) s[i] = s[i] * radiusFactor * sigmaFactor * 20.f;
      viewSizeTmp.setEdgeValue(e, s);
    }
    inputData->setElementSize(&viewSizeTmp);
    camera->initGl();
    {
      // Mean colours weigh each edge's colour as the density weighs the edge; the restriction
      // gives the same edges as for the density, both input data having the same node boxes.
      const WeightedDrawing weightedColors(inputData, mean ? weight : nullptr);
      // Edges the view cannot project are left out of the colours too.
      DensitySelection placed;
      if (!mean) {
        placed = withSummableWeights(visible, nullptr, edges);
        withProjectablePositions(placed, *splattingInputData, *camera, positionCheck.skipped > 0);
      }
      drawSelectedEdges(mean ? drawn : placed.elements, inputData);
    }
    inputData->setElementSize(currentViewSize);
    target->release();
    glPopAttrib();
    maps.colors = mean ? colorSumTexId : edgesRenderingTexId;
  }
  return maps;
}

GLuint GraphSplattingInteractorComponent::blurPass(const splat::FrameValue &value, GLuint density) {
  fboDensityAndSplatField->bind();
  camera2D->initGl();
  blurIntoAttachments1And2(value, density, splatFieldFirstPassTexId, 0.f);
  fboDensityAndSplatField->release();
  return splatFieldTexId;
}

// The separable Gaussian blur shared by the field and the colour image: inputTexId through the
// horizontal pass into attachment 1 (firstPassTexId), then the vertical pass into attachment 2
// of the bound target, each cleared first to (c, c, c, 0).
void GraphSplattingInteractorComponent::blurIntoAttachments1And2(const splat::FrameValue &value, GLuint inputTexId,
                                                                 GLuint firstPassTexId, float clearGrey) {
  const int r = value.inputs.convolutionRadius;
  const int w = value.inputs.width, h = value.inputs.height;
  const std::unique_ptr<float[]> gaussianKernel(generateGaussianKernel(r, value.settings.sigma));
  splattingFragmentShader->activate();
  splattingFragmentShader->setUniformFloatArray("gaussianKernel", 2 * r + 1, gaussianKernel.get());
  splattingFragmentShader->setUniformBool("horizontalPass", true);
  splattingFragmentShader->setUniformTextureSampler("densityMap", 0);
  splattingFragmentShader->setUniformFloat("stepW", 1.f / static_cast<float>(w));
  splattingFragmentShader->setUniformFloat("stepH", 1.f / static_cast<float>(h));

  glDrawBuffer(GL_COLOR_ATTACHMENT1_EXT);
  glClearColor(clearGrey, clearGrey, clearGrey, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  drawTexturedQuad(w, h, inputTexId);

  glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
  glClearColor(clearGrey, clearGrey, clearGrey, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  splattingFragmentShader->setUniformBool("horizontalPass", false);
  drawTexturedQuad(w, h, firstPassTexId);

  splattingFragmentShader->desactivate();
}

// Halves a copy of the field down to one texel keeping the smallest red and the largest green,
// and reads that texel back.
// Only the occupied corner of the square is touched: each level w x h is followed by a
// one-texel border of the neutral value (column w when w is odd, row h when h is odd), which is
// all that the next halving of ceil(w / 2) x ceil(h / 2) texels reads beyond the data, so the
// result is the full square's without clearing or halving the empty rest of it.
splat::Range GraphSplattingInteractorComponent::reductionPass(const splat::FrameValue &value, GLuint field) {
  const int width = value.inputs.width, height = value.inputs.height;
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
  drawTexturedQuad(width, height, field);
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

  glPopAttrib();
  return {gpuResult[0], gpuResult[1]};
}

void GraphSplattingInteractorComponent::setRangeUniforms(splat::Range range) {
  float lo = range.min;
  const float hi = range.max;
  // A uniform field (minimum equal to maximum) would divide 0 by 0: map it to the colour at 1,
  // as the logarithmic mapping does for the maximum.
  if (!(hi > lo)) lo = hi - std::max(1.f, std::fabs(hi) * 1e-3f);
  splattingColorMappingFragmentShader->setUniformFloat("min", lo);
  splattingColorMappingFragmentShader->setUniformFloat("max", hi);
}

// Writes diffuseMapTexId: the field through the colour scale, transparent white where it is 0.
// Leaves unit 0 active, no program, no framebuffer.
GLuint GraphSplattingInteractorComponent::colorMappingPass(const splat::FrameValue &value, GLuint field,
                                                           splat::Range range) {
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
  setRangeUniforms(range);
  splattingColorMappingFragmentShader->setUniformBool("logMapping", value.settings.mapping == splat::Mapping::Logarithmic);
  drawTexturedQuad(value.inputs.width, value.inputs.height, field);
  splattingColorMappingFragmentShader->desactivate();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_1D, 0);
  glDisable(GL_TEXTURE_1D);
  glActiveTexture(GL_TEXTURE0);
  fboDiffuseHeightAndNormalMap->release();
  return diffuseMapTexId;
}

// Writes colorSplattingTexId: the edge colours (mean colours: their sum divided by the density,
// into edgesRenderingTexId first) blurred with the field's kernel and program, so that the
// colours spread exactly as far as the density. Leaves unit 0 active, no program, no framebuffer.
GLuint GraphSplattingInteractorComponent::colorSplattingPass(const splat::FrameValue &value, const DensityMaps &maps) {
  if (!value.settings.graphColorCondition()) return 0;
  const int w = value.inputs.width, h = value.inputs.height;
  fboColorSplatting->bind();
  camera2D->initGl();
  // This target's depth buffer holds the edges' depths (or stale ones): the full-target quads of
  // the mean and of the blur must not be tested against it, or edges nearer than z = 0 leave holes.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  if (value.settings.diffuseSource == splat::DiffuseSource::MeanGraphColors) {
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, maps.colors);
    glActiveTexture(GL_TEXTURE0);
    GlShaderProgram *meanShader =
        maps.weight.empty() ? colorSplattingShader.get() : programs.get().weightedColorSplattingShader.get();
    meanShader->activate();
    meanShader->setUniformTextureSampler("densityTexture", 0);
    meanShader->setUniformTextureSampler("colorSumTexture", 1);
    drawTexturedQuad(w, h, maps.density);
    meanShader->desactivate();
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  blurIntoAttachments1And2(value, edgesRenderingTexId, colorSplattingFirstPassTexId, 1.f);
  glPopAttrib();
  fboColorSplatting->release();
  return colorSplattingTexId;
}

// Writes heightMapTexId (the field through the grey scale, mapped as the colours are) and
// normalMapTexId (the value's gradient filter over the heights, steepened by the scale factor).
GraphSplattingInteractorComponent::NormalMaps
GraphSplattingInteractorComponent::normalMapPass(const splat::FrameValue &value, GLuint field, splat::Range range) {
  const int w = value.inputs.width, h = value.inputs.height;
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
  setRangeUniforms(range);
  // "logMapping" is left as the colour mapping of the same frame set it.
  drawTexturedQuad(w, h, field);
  splattingColorMappingFragmentShader->desactivate();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_1D, 0);
  glDisable(GL_TEXTURE_1D);
  glActiveTexture(GL_TEXTURE0);

  glDrawBuffer(GL_COLOR_ATTACHMENT2_EXT);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);

  GlShaderProgram *program = normalMapGen9x9FragmentShader.get();
  const float *filter = filter9x9;
  int filterSize = 72;
  switch (value.settings.normalFilter) {
  case splat::NormalFilter::Sobel3x3:
    program = normalMapGen3x3FragmentShader.get(), filter = sobelFilter3x3, filterSize = 6;
    break;
  case splat::NormalFilter::Prewitt3x3:
    program = normalMapGen3x3FragmentShader.get(), filter = prewittFilter3x3, filterSize = 6;
    break;
  case splat::NormalFilter::Sobel5x5:
    program = normalMapGen5x5FragmentShader.get(), filter = sobelFilter5x5, filterSize = 20;
    break;
  case splat::NormalFilter::Prewitt5x5:
    program = normalMapGen5x5FragmentShader.get(), filter = prewittFilter5x5, filterSize = 20;
    break;
  case splat::NormalFilter::Filter9x9: break;
  }

  program->activate();
  program->setUniformTextureSampler("splatTexture", 0);
  // A view one texel wide or high has no neighbour: any finite step reads the same texel.
  program->setUniformFloat("stepWidth", w > 1 ? 1.f / static_cast<float>(w - 1) : 1.f);
  program->setUniformFloat("stepHeight", h > 1 ? 1.f / static_cast<float>(h - 1) : 1.f);
  program->setUniformFloatArray("filter", filterSize, filter);
  program->setUniformFloat("scaleFactor", value.settings.scaleFactor);
  drawTexturedQuad(w, h, heightMapTexId);
  program->desactivate();
  fboDiffuseHeightAndNormalMap->release();
  return {heightMapTexId, normalMapTexId};
}

// Draws the lit relief into the bound framebuffer: the normal map on unit 0, the diffuse image on
// unit 1, one indexed quad, blended over what the framebuffer holds.
void GraphSplattingInteractorComponent::lightingPass(const splat::FrameValue &value, GLuint normal, GLuint diffuse) {
  const int width = value.inputs.width, height = value.inputs.height;
  if (!lightingQuad) lightingQuad = std::make_unique<LightingQuad>();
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
  glBindTexture(GL_TEXTURE_2D, diffuse);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, normal);

  lightingQuad->bindArrays();

  const splat::SplatSettings &s = value.settings;
  const auto color = [](const splat::Rgba8 &c) { return Color(c[0], c[1], c[2], c[3]); };
  bumpmappingShader->activate();
  bumpmappingShader->setUniformVec3Float("dirToEye", 0, 0, 1);
  bumpmappingShader->setUniformVec3Float("dirToLight", 0, 0, 1);
  bumpmappingShader->setUniformTextureSampler("normalMap", 0);
  bumpmappingShader->setUniformTextureSampler("diffuseMap", 1);
  bumpmappingShader->setUniformColor("lightAmbientColor", color(s.ambient));
  bumpmappingShader->setUniformColor("lightDiffuseColor", color(s.diffuse));
  bumpmappingShader->setUniformColor("lightSpecularColor", color(s.specular));
  bumpmappingShader->setUniformBool("enableSpecular", s.useSpecular);
  bumpmappingShader->setUniformFloat("specularExponent", s.specularExponent);
  bumpmappingShader->setUniformBool("heightToAlpha", s.diffuseSource != splat::DiffuseSource::Density);

  lightingQuad->draw();

  bumpmappingShader->desactivate();
  lightingQuad->unbindArrays();
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
  glPopAttrib();
}

// The plain display: the diffuse image blended over the bound framebuffer.
void GraphSplattingInteractorComponent::displayPass(const splat::FrameValue &value, GLuint diffuse) {
  camera2D->initGl();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_STENCIL_TEST);
  setMaterial(Color(255, 255, 255, 255));
  drawTexturedQuad(value.inputs.width, value.inputs.height, diffuse);
}

splat::FrameValue GraphSplattingInteractorComponent::entryValue() {
  splat::FrameValue value = currentFrameValue();
  value.inputs.width = width;
  value.inputs.height = height;
  return value;
}

void GraphSplattingInteractorComponent::generateDensityMap() {
  const DensityMaps maps = densityPass(entryValue());
  colorMappingInputTexId = maps.density;
  frameInfo.weight = maps.weight;
  frameInfo.skippedWeights = maps.skippedWeights;
}

void GraphSplattingInteractorComponent::computeSplatField() {
  colorMappingInputTexId = blurPass(entryValue(), densityTexId);
}

// Widens *minVar / *maxVar by the range of colorMappingInputTexId.
void GraphSplattingInteractorComponent::computeSplatFieldMinMaxWithGPUReduction() {
  const splat::Range range = reductionPass(entryValue(), colorMappingInputTexId);
  if (range.min < *minVar) *minVar = range.min;
  if (range.max > *maxVar) *maxVar = range.max;
}

void GraphSplattingInteractorComponent::generateDiffuseMap() {
  const splat::FrameValue value = entryValue();
  colorMappingPass(value, colorMappingInputTexId, {*minVar, *maxVar});
  DensityMaps maps;
  maps.density = densityTexId;
  maps.colors = value.settings.diffuseSource == splat::DiffuseSource::MeanGraphColors ? colorSumTexId
                                                                                       : edgesRenderingTexId;
  maps.weight = frameInfo.weight;
  colorSplattingPass(value, maps);
}

void GraphSplattingInteractorComponent::generateNormalMap() {
  normalMapPass(entryValue(), colorMappingInputTexId, {*minVar, *maxVar});
}

void GraphSplattingInteractorComponent::renderSplatFieldWithBumpMapping() {
  const splat::FrameValue value = entryValue();
  lightingPass(value, normalMapTexId, value.settings.graphColorCondition() ? colorSplattingTexId : diffuseMapTexId);
}

void GraphSplattingInteractorComponent::renderSplatFieldWithColorMapping() {
  displayPass(entryValue(), diffuseMapTexId);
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
  case Texture::GrayScale: return grayScaleTextureId;
  case Texture::FieldFirstPass: return splatFieldFirstPassTexId;
  case Texture::EdgeColors: return edgesRenderingTexId;
  case Texture::ColorSum: return colorSumTexId;
  case Texture::ColorSplatFirstPass: return colorSplattingFirstPassTexId;
  case Texture::Reduction1: return reductionTex1Id;
  case Texture::Reduction2: return reductionTex2Id;
  }
  return 0;
}

float GraphSplattingInteractorComponent::fieldValueAt(int x, int y) const {
  if (const splat::Frame *f = cpuFrame()) {
    if (!frameInfo.drawn || x < 0 || y < 0 || x >= f->field.width || y >= f->field.height)
      return std::numeric_limits<float>::quiet_NaN();
    return f->field.at(x, y);
  }
  if (!frameInfo.drawn || !glWidget || !fboDensityAndSplatField || x < 0 || y < 0 || x >= frameInfo.width ||
      y >= frameInfo.height)
    return std::numeric_limits<float>::quiet_NaN();
  // A readout may come while another view's context is current, or inside its frame: that
  // context, and the state of this one, are given back as they were.
  auto *previous = const_cast<QGLContext *>(QGLContext::currentContext());
  glWidget->makeCurrent();
  float texel[4] = {0, 0, 0, 0};
  {
    const GlStateGuard state;
    // Whatever the caller packs pixels with would send the texel elsewhere.
    GLint packBuffer = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fboDensityAndSplatField->handle());
    glReadBuffer(frameInfo.splatted ? GL_COLOR_ATTACHMENT2_EXT : GL_COLOR_ATTACHMENT0_EXT);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, texel);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  }
  if (previous && previous != glWidget->context()) previous->makeCurrent();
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

void GraphSplattingInteractorComponent::setEngine(Engine engine, unsigned threads) {
  engine_ = engine;
  if (engine == Engine::Cpu && !cpu_) cpu_ = std::make_unique<CpuSplatting>(threads);
  else if (engine == Engine::Cpu && threads) cpu_->setThreads(threads);
  if (engine == Engine::Gl) lastFrameCpu_ = false;
  keptField = KeptField();
  if (glWidget) glWidget->update();
}

const splat::Frame *GraphSplattingInteractorComponent::cpuFrame() const {
  return lastFrameCpu_ && cpu_ && cpu_->hasFrame() ? &cpu_->frame() : nullptr;
}

const CpuDensityStats *GraphSplattingInteractorComponent::cpuDensityStats() const {
  return lastFrameCpu_ && cpu_ ? &cpu_->densityStats() : nullptr;
}

bool GraphSplattingInteractorComponent::computeCpuFrame(GlMainWidget *widget, const splat::Rgba8Image *keptImage) {
  GlGraphComposite *composite = glWidget ? glWidget->getScene()->getGlGraphComposite() : nullptr;
  if (!composite || !splattingInputData || !graph || !camera) {
    fail("the view has no graph to splat");
    return false;
  }
  if (!cpu_) cpu_ = std::make_unique<CpuSplatting>();
  const splat::SplatSettings settings = readSplatSettings(*configWidget);
  width = widget->widthInPixels();
  height = widget->heightInPixels();
  // The CPU blur takes any radius the panel gives, up to one that spans the largest view.
  const int radius = std::min(settings.radius, kLargestCpuRadius);
  if (radius < settings.radius && radius != convolutionRadius)
    warning() << "Warning: a splatting radius of " << settings.radius << " is more than the CPU engine blurs with; "
              << "using " << radius << "." << std::endl;
  convolutionRadius = radius;
  splat::FrameValue value{settings, readFrameInputs(*widget, *camera, weightName, radius)};
  value.inputs.width = width;
  value.inputs.height = height;
  if (confModified) cpu_->resetRange();
  confModified = false;
  // The weight's warnings and its count of left-out elements, as the GL frame gives them.
  frameWeight(weightName, settings.edges, true);
  const splat::Frame &f = cpu_->draw(value, *camera, *composite, *splattingInputData, keptImage);
  lastFrameCpu_ = true;
  ++fieldComputations_;
  ++densityComputations_;
  recordFrame(value, f.range);
  frameInfo.weight = cpu_->densityStats().weight;
  frameInfo.skippedWeights = cpu_->densityStats().skippedWeights;
  return true;
}

bool GraphSplattingInteractorComponent::drawWithoutGl(GlMainWidget *widget) {
  if (!glWidget) return false;
  const bool keep = configWidget->keepOriginalGraphImageInBackground();
  if (keep && !warnedNoKeptImage_)
    warning() << "Warning: without OpenGL there is no graph image to keep under the splatting; it is drawn over "
                 "the background"
              << std::endl;
  warnedNoKeptImage_ = keep;
  return computeCpuFrame(widget, nullptr);
}

bool GraphSplattingInteractorComponent::drawCpuFrame(GlMainWidget *widget) {
  const GlStateGuard hostState;
  startFromUnit0WithoutTexturing();
  splat::Rgba8Image kept;
  const bool keep = configWidget->keepOriginalGraphImageInBackground();
  if (keep) {
    // What the host drew of the graph, under the splatting as the GL frame keeps it.
    kept = splat::Rgba8Image(widget->widthInPixels(), widget->heightInPixels());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kept.width, kept.height, GL_RGBA, GL_UNSIGNED_BYTE, kept.pixels.data());
  }
  if (!computeCpuFrame(widget, keep ? &kept : nullptr)) return false;
  hostState.bindSavedFramebuffers();
  cpuImage_.upload(cpu_->frame().image);
  drawTextureOverViewport(cpuImage_.id(), false, false);
  return true;
}

void GraphSplattingInteractorComponent::ImageTexture::upload(const splat::Rgba8Image &image) {
  if (!id_) glGenTextures(1, &id_);
  glPushAttrib(GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glBindTexture(GL_TEXTURE_2D, id_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.pixels.data());
  glPopClientAttrib();
  glPopAttrib();
}

void GraphSplattingInteractorComponent::ImageTexture::release() {
  if (id_) glDeleteTextures(1, &id_);
  id_ = 0;
}

} // namespace mrv
