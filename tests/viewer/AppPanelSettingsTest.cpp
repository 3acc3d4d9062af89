// --set drives the splatting panel's controls as a user would: each kind of control reaches its
// accessor and is announced once; a bad name or value changes nothing and says why.
#include "app/PanelControls.h"

#include "GraphSplattingInteractorConfigWidget.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Panel = GraphSplattingInteractorConfigWidget;

TEST(PanelSettings, EachKindOfControlReachesItsAccessorAndIsAnnouncedOnce) {
  const struct {
    const char *name, *value;
    std::function<bool(const Panel &)> accessorSees;
  } cases[] = {
      {"diffuseRadiusSP", "7", [](const Panel &p) { return p.getSplattingRadius() == 7; }},
      {"edgesSplattingSigmaSP", "2.25", [](const Panel &p) { return p.getSplattingSigma() == 2.25f; }},
      {"scaleFactorSP", "-1000", [](const Panel &p) { return p.getBumpmappingScaleFactor() == -1000.f; }},
      {"normalMapFilterCB", "Sobel 3x3", [](const Panel &p) { return p.getNormalMapFilterName() == SOBEL_3X3; }},
      {"normalMapFilterCB", "3", [](const Panel &p) { return p.getNormalMapFilterName() == PREWITT_5X5; }},
      {"linearMappingRB", "1", [](const Panel &p) { return p.getMappingType() == LINEAR; }},
      {"nodeSplattingRB", "1", [](const Panel &p) { return !p.edgeSplatting(); }},
      {"meanGraphColorsRB", "1",
       [](const Panel &p) { return p.useMeanGraphColorsForDiffuseMap() && !p.useGraphColorsForDiffuseMap(); }},
      {"keepGraphImageCB", "1", [](const Panel &p) { return p.keepOriginalGraphImageInBackground(); }},
      {"specularCB", "0", [](const Panel &p) { return !p.useSpecular(); }},
      {"bumpmapGB", "0", [](const Panel &p) { return !p.bumpmapSplatting(); }},
      {"diffuseSplattingGB", "0", [](const Panel &p) { return !p.splattingEnabled(); }},
      {"ambientButton", "10,20,30,40", [](const Panel &p) { return p.getAmbientColor() == mrv::Color(10, 20, 30, 40); }},
      {"specularButton", "1,2,3", [](const Panel &p) { return p.getSpecularColor() == mrv::Color(1, 2, 3, 255); }},
  };
  for (const auto &c : cases) {
    Panel panel(nullptr);
    QSignalSpy announced(&panel, SIGNAL(configModified()));
    const QString error = splat::setPanelControl(&panel, c.name, c.value);
    EXPECT_TRUE(error.isEmpty()) << c.name << "=" << c.value << ": " << error.toStdString();
    EXPECT_TRUE(c.accessorSees(panel)) << c.name << "=" << c.value;
    EXPECT_EQ(announced.count(), 1) << c.name << "=" << c.value;
  }
}

TEST(PanelSettings, ControlsInsideAnUncheckedGroupCanStillBeSet) {
  // Command-line order must not matter: unchecking the group disables its controls.
  Panel panel(nullptr);
  ASSERT_TRUE(splat::setPanelControl(&panel, "bumpmapGB", "0").isEmpty());
  ASSERT_FALSE(panel.normalMapFilterCB->isEnabled());
  EXPECT_TRUE(splat::setPanelControl(&panel, "normalMapFilterCB", "Sobel 5x5").isEmpty());
  EXPECT_EQ(panel.getNormalMapFilterName(), SOBEL_5X5);
  EXPECT_TRUE(splat::setPanelControl(&panel, "bumpmapGB", "1").isEmpty());
  EXPECT_TRUE(panel.bumpmapSplatting());
}

TEST(PanelSettings, BadNamesAndValuesChangeNothingAndSayWhy) {
  const struct {
    const char *name, *value, *message;
  } cases[] = {
      {"frobnicateSP", "1", "no control named 'frobnicateSP'; controls: adjustSplattingToZoomCB, ambientButton"},
      {"tabWidget", "1", "'tabWidget' is not a control that can be set"},
      {"configureColorScaleButton", "1", "is not a control that can be set"},
      {"diffuseRadiusSP", "0", "out of range 1 to 1000000000"},
      {"diffuseRadiusSP", "2.5", "expected a whole number"},
      {"specularExponentSP", "10001", "out of range 0 to 10000"},
      {"scaleFactorSP", "1000.5", "out of range -1000 to 1000"},
      {"edgesSplattingSigmaSP", "nan", "expected a number"},
      {"normalMapFilterCB", "Sobel 4x4", "no such item; items: 'Sobel 3x3', 'Sobel 5x5'"},
      {"normalMapFilterCB", "5", "no such item"},
      {"logMappingRB", "0", "would leave its group with no button checked; set linearMappingRB=1 instead"},
      {"densityColorMappingRB", "0", "set graphColorsRB=1 or meanGraphColorsRB=1 instead"},
      {"linearMappingRB", "yes", "expected 0 or 1"},
      {"bumpmapGB", "2", "expected 0 or 1"},
      {"specularCB", "", "expected 0 or 1"},
      {"ambientButton", "256,0,0,255", "expected R,G,B,A"},
      {"ambientButton", "1,2", "expected R,G,B,A"},
  };
  for (const auto &c : cases) {
    Panel panel(nullptr);
    const QJsonObject before = splat::panelSettings(&panel);
    QSignalSpy announced(&panel, SIGNAL(configModified()));
    const QString error = splat::setPanelControl(&panel, c.name, c.value);
    EXPECT_TRUE(error.startsWith(QStringLiteral("--set %1=%2: ").arg(c.name, c.value))) << error.toStdString();
    EXPECT_TRUE(error.contains(c.message)) << c.name << "=" << c.value << " gave: " << error.toStdString();
    EXPECT_EQ(announced.count(), 0) << c.name << "=" << c.value;
    EXPECT_EQ(splat::panelSettings(&panel), before) << c.name << "=" << c.value;
  }
}

TEST(PanelSettings, ColourScaleFromColoursAndBlocks) {
  Panel panel(nullptr);
  QSignalSpy announced(&panel, SIGNAL(configModified()));
  const std::vector<mrv::Color> colors{mrv::Color(0, 0, 0, 255), mrv::Color(255, 0, 0, 128)};
  ASSERT_TRUE(splat::setPanelColorScale(&panel, colors, true).isEmpty());
  EXPECT_EQ(panel.getColorScale().colors(), colors);
  EXPECT_TRUE(panel.gradientColorScale());

  // --blocks alone keeps the colours and only drops the gradient.
  ASSERT_TRUE(splat::setPanelColorScale(&panel, {}, false).isEmpty());
  EXPECT_EQ(panel.getColorScale().colors(), colors);
  EXPECT_FALSE(panel.gradientColorScale());
  EXPECT_EQ(announced.count(), 2);

  EXPECT_FALSE(splat::setPanelColorScale(nullptr, colors, true).isEmpty());
}

TEST(PanelSettings, SettingsAreKeyedByAccessorWithTheirValues) {
  Panel panel(nullptr);
  ASSERT_TRUE(splat::setPanelControl(&panel, "linearMappingRB", "1").isEmpty());
  ASSERT_TRUE(splat::setPanelControl(&panel, "diffuseButton", "1,2,3,4").isEmpty());
  const QJsonObject s = splat::panelSettings(&panel);
  EXPECT_EQ(s.size(), 20);
  EXPECT_EQ(s["getMappingType"].toInt(), 1);
  EXPECT_EQ(s["getSplattingRadius"].toInt(), 5);
  EXPECT_DOUBLE_EQ(s["getSplattingSigma"].toDouble(), 3.0);
  EXPECT_EQ(s["getNormalMapFilterName"].toString(), "9x9");
  EXPECT_EQ(s["getDiffuseColor"].toArray(), (QJsonArray{1, 2, 3, 4}));
  EXPECT_EQ(s["getSpecularColor"].toArray(), (QJsonArray{150, 150, 150, 255}));
  const QJsonObject scale = s["getColorScale"].toObject();
  EXPECT_TRUE(scale["gradient"].toBool());
  ASSERT_EQ(scale["colors"].toArray().size(), 5);
  EXPECT_EQ(scale["colors"].toArray()[4].toArray(), (QJsonArray{79, 0, 0, 255}));
  for (const char *key : {"gradientColorScale", "splattingEnabled", "edgeSplatting", "adjustSplattingToZoom",
                          "bumpmapSplatting", "getAmbientColor", "useSpecular", "getSpecularExponent",
                          "keepOriginalGraphImageInBackground", "getBumpmappingScaleFactor", "edgeSplattingRestriction",
                          "useGraphColorsForDiffuseMap", "useMeanGraphColorsForDiffuseMap"})
    EXPECT_TRUE(s.contains(key)) << key;
}

} // namespace
