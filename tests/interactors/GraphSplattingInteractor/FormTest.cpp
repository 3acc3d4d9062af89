// The panel's form on its own: tabs, exclusive groups, texts, value ranges and check states.
#include "ui_GraphSplattingInteractorConfigWidget.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <vector>

namespace {

class Form : public ::testing::Test {
protected:
  void SetUp() override { form.setupUi(&host); }

  QWidget host;
  Ui::GraphSplattingInteractorConfigWidgetData form;
};

TEST_F(Form, SetupShowsTheSecondTabAndNamesTheFormWidget) {
  EXPECT_EQ(form.tabWidget->count(), 2);
  EXPECT_EQ(form.tabWidget->currentIndex(), 1);
  EXPECT_EQ(form.tabWidget->currentWidget(), form.tab_2);
  EXPECT_EQ(host.objectName(), "GraphSplattingInteractorConfigWidgetData");
  EXPECT_EQ(host.size(), QSize(324, 859));
  EXPECT_EQ(form.colorScaleWidget->minimumHeight(), 30);
  EXPECT_EQ(form.tabWidget->minimumWidth(), 250);
  EXPECT_TRUE(form.label->font().bold());

  QWidget named;
  named.setObjectName("panel");
  Ui::GraphSplattingInteractorConfigWidgetData other;
  other.setupUi(&named);
  EXPECT_EQ(named.objectName(), "panel") << "an existing object name is kept";
}

TEST_F(Form, RadioButtonsFormThreeExclusiveGroupsByParent) {
  const std::vector<std::pair<QWidget *, std::vector<QRadioButton *>>> groups = {
      {form.groupBox_2, {form.edgeSplattingRB, form.nodeSplattingRB}},
      {form.groupBox, {form.logMappingRB, form.linearMappingRB}},
      {form.tab_2, {form.densityColorMappingRB, form.graphColorsRB, form.meanGraphColorsRB}},
  };
  EXPECT_TRUE(form.groupBox_4->children().isEmpty()) << "the diffuse-map heading holds nothing";
  EXPECT_EQ(form.groupBox_4->layout(), nullptr);
  for (const auto &group : groups) {
    for (QRadioButton *rb : group.second) EXPECT_EQ(rb->parentWidget(), group.first) << rb->objectName().toStdString();
    EXPECT_EQ(group.first->findChildren<QRadioButton *>(QString(), Qt::FindDirectChildrenOnly).size(),
              static_cast<int>(group.second.size()));
  }
  // Checking a button unchecks its siblings and leaves the other groups alone.
  for (const auto &group : groups) {
    for (QRadioButton *chosen : group.second) {
      chosen->setChecked(true);
      for (QRadioButton *rb : group.second) EXPECT_EQ(rb->isChecked(), rb == chosen) << rb->objectName().toStdString();
    }
  }
  EXPECT_TRUE(form.linearMappingRB->isChecked());
  EXPECT_TRUE(form.nodeSplattingRB->isChecked());
  EXPECT_TRUE(form.meanGraphColorsRB->isChecked());
}

TEST_F(Form, CheckStatesAtStart) {
  const std::vector<std::pair<QAbstractButton *, bool>> buttons = {
      {form.edgeSplattingRB, true},          {form.nodeSplattingRB, false},
      {form.logMappingRB, true},             {form.linearMappingRB, false},
      {form.adjustSplattingToZoomCB, true},  {form.keepGraphImageCB, false},
      {form.edgeSplattingRestrictionCB, false}, {form.densityColorMappingRB, true},
      {form.graphColorsRB, false},           {form.meanGraphColorsRB, false},
      {form.specularCB, true},
  };
  for (const auto &b : buttons) EXPECT_EQ(b.first->isChecked(), b.second) << b.first->objectName().toStdString();
  for (QGroupBox *gb : {form.diffuseSplattingGB, form.bumpmapGB}) {
    EXPECT_TRUE(gb->isCheckable());
    EXPECT_TRUE(gb->isChecked());
  }
  EXPECT_EQ(form.normalMapFilterCB->count(), 0) << "the panel fills the filter list";
}

TEST_F(Form, EveryTextIsSetExactly) {
  struct Text {
    const char *object;
    const char *property;
    const char *text;
  };
  const std::vector<Text> texts = {
      {"label", "text", "Splat field color mapping:"},
      {"label_2", "text", "min"},
      {"label_3", "text", "max"},
      {"configureColorScaleButton", "text", "Configure color scale"},
      {"groupBox_2", "title", "Do splatting on :"},
      {"edgeSplattingRB", "text", "edges"},
      {"nodeSplattingRB", "text", "nodes"},
      {"groupBox", "title", "Mapping type :"},
      {"logMappingRB", "text", "logarithmic"},
      {"linearMappingRB", "text", "linear"},
      {"diffuseSplattingGB", "title", "Enable splatting"},
      {"label_4", "text", "radius :"},
      {"label_5", "text", "standard deviation :    "},
      {"adjustSplattingToZoomCB", "text", "Adjust splatting to zoom"},
      {"keepGraphImageCB", "text", "Keep original graph image in background"},
      {"edgeSplattingRestrictionCB", "text", "Don't splat edges with source and target \nnode outside of the viewport"},
      {"bumpmapGB", "title", "Enable bumpmapping"},
      {"groupBox_3", "title", "Select filter for normal map :"},
      {"label_6", "text", "Scale :"},
      {"groupBox_4", "title", "Select Diffuse Map :"},
      {"densityColorMappingRB", "text", "Density color mapping"},
      {"graphColorsRB", "text", "Graph colors (edges only)"},
      {"meanGraphColorsRB", "text", "Graph mean colors per pixel (edges only)"},
      {"groupBox_5", "title", "Lighting configuration :"},
      {"label_7", "text", "Ambient color :"},
      {"ambientButton", "text", ""},
      {"label_8", "text", "Diffuse color :   "},
      {"diffuseButton", "text", ""},
      {"specularCB", "text", "Use specular"},
      {"label_9", "text", "Specular color :"},
      {"specularButton", "text", ""},
      {"label_10", "text", "Specular exponent :"},
  };
  EXPECT_EQ(host.windowTitle(), "Form");
  for (const Text &t : texts) {
    SCOPED_TRACE(t.object);
    QWidget *w = host.findChild<QWidget *>(t.object);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->property(t.property).toString().toStdString(), t.text);
  }
  EXPECT_EQ(form.tabWidget->tabText(form.tabWidget->indexOf(form.tab)), "Splatting configuration");
  EXPECT_EQ(form.tabWidget->tabText(form.tabWidget->indexOf(form.tab_2)), "Bumpmapping configuration");
}

TEST_F(Form, ValueControlsRangesStepsDecimalsAndInitialValues) {
  EXPECT_EQ(form.diffuseRadiusSP->minimum(), 1);
  EXPECT_EQ(form.diffuseRadiusSP->maximum(), 1000000000);
  EXPECT_EQ(form.diffuseRadiusSP->singleStep(), 1);
  EXPECT_EQ(form.diffuseRadiusSP->value(), 5);

  EXPECT_EQ(form.edgesSplattingSigmaSP->minimum(), 0.0);
  EXPECT_EQ(form.edgesSplattingSigmaSP->maximum(), 100000000.0);
  EXPECT_EQ(form.edgesSplattingSigmaSP->singleStep(), 1.0);
  EXPECT_EQ(form.edgesSplattingSigmaSP->decimals(), 10);
  EXPECT_EQ(form.edgesSplattingSigmaSP->value(), 3.0);
  EXPECT_EQ(form.edgesSplattingSigmaSP->cleanText(), form.edgesSplattingSigmaSP->locale().toString(3.0, 'f', 10));

  EXPECT_EQ(form.scaleFactorSP->minimum(), -1000.0);
  EXPECT_EQ(form.scaleFactorSP->maximum(), 1000.0);
  EXPECT_EQ(form.scaleFactorSP->singleStep(), 1.0);
  EXPECT_EQ(form.scaleFactorSP->decimals(), 2);
  EXPECT_EQ(form.scaleFactorSP->value(), 10.0);

  EXPECT_EQ(form.specularExponentSP->minimum(), 0);
  EXPECT_EQ(form.specularExponentSP->maximum(), 10000);
  EXPECT_EQ(form.specularExponentSP->singleStep(), 1);
  EXPECT_EQ(form.specularExponentSP->value(), 32);
}

} // namespace
