/*
 * Compares two frames' settings and inputs member by member; the header's != operators and
 * FrameValue's equality rest on these two functions, so a member added there but not here would
 * let differing frames compare equal.
 */
#include "SplatSettings.h"

namespace splat {

bool SplatSettings::operator==(const SplatSettings &o) const {
  // Floats match exactly, without tolerance, and a NaN makes a value unequal even to itself. The
  // && chain stops at the first difference, so colorScale's texels are read only when the members
  // before it agree.
  return edges == o.edges && restriction == o.restriction && splatting == o.splatting && mapping == o.mapping &&
         radius == o.radius && sigma == o.sigma && adjustToZoom == o.adjustToZoom &&
         keepGraphImage == o.keepGraphImage && colorScale == o.colorScale && gradient == o.gradient &&
         bumpmap == o.bumpmap && ambient == o.ambient && diffuse == o.diffuse && specular == o.specular &&
         useSpecular == o.useSpecular && specularExponent == o.specularExponent &&
         normalFilter == o.normalFilter && scaleFactor == o.scaleFactor && diffuseSource == o.diffuseSource;
}

bool FrameInputs::operator==(const FrameInputs &o) const {
  // The graph is compared by its revision number alone: a change that leaves graphRevision as it
  // was goes unseen here.
  return graphRevision == o.graphRevision && projection == o.projection && modelview == o.modelview &&
         viewport == o.viewport && width == o.width && height == o.height && background == o.background &&
         weight == o.weight && convolutionRadius == o.convolutionRadius && evenEdgeDensity == o.evenEdgeDensity;
}

} // namespace splat
