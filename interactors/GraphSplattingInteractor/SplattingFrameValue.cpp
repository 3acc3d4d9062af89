#include "SplattingFrameValue.h"

#include "GraphSplattingInteractorConfigWidget.h"

#include "mrv/Camera.h"
#include "mrv/ColorScale.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlMainWidget.h"

namespace mrv {

namespace {

splat::Rgba8 rgba(const Color &c) { return {c[0], c[1], c[2], c[3]}; }

} // namespace

std::vector<splat::Rgba8> sampleColorScale(const ColorScale &scale) {
  std::vector<splat::Rgba8> texels(kColorScaleTexels);
  for (unsigned int i = 0; i < kColorScaleTexels; ++i)
    texels[i] = rgba(scale.getColorAtPos(static_cast<float>(i) / static_cast<float>(kColorScaleTexels - 1)));
  return texels;
}

splat::NormalFilter normalFilterNamed(const std::string &name) {
  if (name == SOBEL_3X3) return splat::NormalFilter::Sobel3x3;
  if (name == SOBEL_5X5) return splat::NormalFilter::Sobel5x5;
  if (name == PREWITT_3X3) return splat::NormalFilter::Prewitt3x3;
  if (name == PREWITT_5X5) return splat::NormalFilter::Prewitt5x5;
  return splat::NormalFilter::Filter9x9;
}

splat::SplatSettings readSplatSettings(const GraphSplattingInteractorConfigWidget &panel) {
  splat::SplatSettings s;
  s.edges = panel.edgeSplatting();
  s.restriction = panel.edgeSplattingRestriction();
  s.splatting = panel.splattingEnabled();
  s.mapping = panel.getMappingType() == LOGARITHMIC ? splat::Mapping::Logarithmic : splat::Mapping::Linear;
  s.radius = panel.getSplattingRadius();
  s.sigma = panel.getSplattingSigma();
  s.adjustToZoom = panel.adjustSplattingToZoom();
  s.keepGraphImage = panel.keepOriginalGraphImageInBackground();
  s.colorScale = sampleColorScale(panel.getColorScale());
  s.gradient = panel.getColorScale().isGradient();
  s.bumpmap = panel.bumpmapSplatting();
  s.ambient = rgba(panel.getAmbientColor());
  s.diffuse = rgba(panel.getDiffuseColor());
  s.specular = rgba(panel.getSpecularColor());
  s.useSpecular = panel.useSpecular();
  s.specularExponent = panel.getSpecularExponent();
  s.normalFilter = normalFilterNamed(panel.getNormalMapFilterName());
  s.scaleFactor = panel.getBumpmappingScaleFactor();
  // The two graph-colour sources are exclusive buttons; the mean is the one the edge colour pass
  // would take were both on.
  s.diffuseSource = panel.useMeanGraphColorsForDiffuseMap() ? splat::DiffuseSource::MeanGraphColors
                    : panel.useGraphColorsForDiffuseMap()   ? splat::DiffuseSource::GraphColors
                                                            : splat::DiffuseSource::Density;
  return s;
}

splat::FrameInputs readFrameInputs(GlMainWidget &widget, const Camera &camera, const std::string &weight,
                                   int convolutionRadius) {
  splat::FrameInputs in;
  GlScene *scene = widget.getScene();
  if (const GlGraphComposite *composite = scene->getGlGraphComposite())
    if (const Graph *graph = composite->getGraph()) in.graphRevision = graph->modificationCount();
  in.projection = camera.projectionMatrix();
  in.modelview = camera.modelviewMatrix();
  in.viewport = scene->getViewport();
  in.width = widget.widthInPixels();
  in.height = widget.heightInPixels();
  in.background = rgba(scene->getBackgroundColor());
  in.weight = weight;
  in.convolutionRadius = convolutionRadius;
  return in;
}

splat::FrameValue readFrameValue(const GraphSplattingInteractorConfigWidget &panel, GlMainWidget &widget,
                                 const Camera &camera, const std::string &weight, int convolutionRadius) {
  return {readSplatSettings(panel), readFrameInputs(widget, camera, weight, convolutionRadius)};
}

} // namespace mrv
