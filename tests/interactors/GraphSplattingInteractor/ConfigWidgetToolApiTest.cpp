// The panel's setters for tools: they change what the dialogs change and announce it once.
#include "GraphSplattingInteractorConfigWidget.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(ConfigWidgetToolApi, SettersChangeTheSettingAndAnnounceOnce) {
  GraphSplattingInteractorConfigWidget panel(nullptr);
  QSignalSpy spy(&panel, SIGNAL(configModified()));

  const mrv::ColorScale blocks({mrv::Color(1, 2, 3, 4), mrv::Color(200, 100, 50, 25)}, false);
  panel.applyColorScale(blocks);
  EXPECT_EQ(panel.getColorScale(), blocks);
  EXPECT_FALSE(panel.gradientColorScale());
  EXPECT_EQ(spy.count(), 1);

  panel.applyButtonColor(panel.specularButton, mrv::Color(9, 8, 7, 6));
  EXPECT_EQ(panel.getSpecularColor(), mrv::Color(9, 8, 7, 6));
  EXPECT_EQ(spy.count(), 2);

  panel.applyButtonColor(panel.configureColorScaleButton, mrv::Color(9, 8, 7, 6));
  EXPECT_EQ(spy.count(), 2) << "not a colour button: nothing to set, nothing to announce";
  EXPECT_EQ(panel.configureColorScaleButton->styleSheet(), "");
}

} // namespace
