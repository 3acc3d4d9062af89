// The settings panel: initial settings, which user actions announce a change, the colour
// buttons' stored colours and the colour and colour scale dialogs.
#include "GraphSplattingInteractorConfigWidget.h"

#include "host/ModalDialogCloser.h"
#include "mrv/ColorScaleConfigDialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// Reaches the private colour-button helpers (declared a friend by the panel).
class ConfigWidgetButtonAccess {
public:
  static void set(GraphSplattingInteractorConfigWidget &w, QPushButton *button, const mrv::Color &c) {
    w.setButtonBackgroundColor(button, c);
  }
  static mrv::Color get(const GraphSplattingInteractorConfigWidget &w, QPushButton *button) {
    return w.getButtonColor(button);
  }
};

namespace {

using Panel = GraphSplattingInteractorConfigWidget;

class ConfigWidget : public ::testing::Test {
protected:
  void SetUp() override {
    // The colour dialog must be Qt's own widget so that the test can find and close it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    panel = std::make_unique<Panel>();
  }

  // Shows the panel with the tab that holds `control`, so that the control has real geometry.
  void showControl(QWidget *control) {
    if (!panel->isVisible()) {
      panel->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    for (int i = 0; i < panel->tabWidget->count(); ++i)
      if (panel->tabWidget->widget(i)->isAncestorOf(control)) panel->tabWidget->setCurrentIndex(i);
    QApplication::processEvents();
    ASSERT_TRUE(control->isVisible());
  }

  // Clicks where a user would: the indicator of a check box or radio button, the title check
  // box of a checkable group box, the middle of anything else.
  void clickControl(QWidget *control) {
    showControl(control);
    QPoint at = control->rect().center();
    QStyle *style = control->style();
    if (auto *group = qobject_cast<QGroupBox *>(control)) {
      QStyleOptionGroupBox opt;
      opt.initFrom(group);
      opt.text = group->title();
      opt.lineWidth = 1;
      opt.textAlignment = group->alignment();
      opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
      opt.state |= group->isChecked() ? QStyle::State_On : QStyle::State_Off;
      at = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, group).center();
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
      QStyleOptionButton opt;
      opt.initFrom(button);
      opt.text = button->text();
      if (qobject_cast<QRadioButton *>(button))
        at = style->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, button).center();
      else if (qobject_cast<QCheckBox *>(button))
        at = style->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, button).center();
    }
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, at);
  }

  std::unique_ptr<Panel> panel;
};

TEST_F(ConfigWidget, FreshWidgetReturnsTheInitialSettings) {
  const Panel &p = *panel;
  EXPECT_EQ(p.getColorScale().colors(),
            (std::vector<mrv::Color>{mrv::Color(0, 255, 0, 255), mrv::Color(0, 0, 255, 255),
                                     mrv::Color(255, 255, 0, 255), mrv::Color(255, 0, 0, 255),
                                     mrv::Color(79, 0, 0, 255)}));
  EXPECT_TRUE(p.getColorScale().isGradient());
  EXPECT_TRUE(panel->gradientColorScale());
  EXPECT_EQ(p.getMappingType(), LOGARITHMIC);
  EXPECT_TRUE(p.splattingEnabled());
  EXPECT_EQ(p.getSplattingRadius(), 5);
  EXPECT_EQ(p.getSplattingSigma(), 3.0f);
  EXPECT_TRUE(p.edgeSplatting());
  EXPECT_TRUE(p.adjustSplattingToZoom());
  EXPECT_TRUE(p.bumpmapSplatting());
  EXPECT_EQ(p.getAmbientColor(), mrv::Color(255, 255, 255, 255));
  EXPECT_EQ(p.getDiffuseColor(), mrv::Color(0, 0, 0, 255));
  EXPECT_TRUE(p.useSpecular());
  EXPECT_EQ(p.getSpecularColor(), mrv::Color(150, 150, 150, 255));
  EXPECT_EQ(p.getSpecularExponent(), 32.0f);
  EXPECT_EQ(p.getNormalMapFilterName(), "9x9");
  EXPECT_EQ(p.getNormalMapFilterName(), FILTER_9X9);
  EXPECT_FALSE(p.keepOriginalGraphImageInBackground());
  EXPECT_EQ(p.getBumpmappingScaleFactor(), 10.0f);
  EXPECT_FALSE(p.edgeSplattingRestriction());
  EXPECT_FALSE(p.useGraphColorsForDiffuseMap());
  EXPECT_FALSE(p.useMeanGraphColorsForDiffuseMap());
  EXPECT_TRUE(panel->densityColorMappingRB->isChecked());
}

TEST_F(ConfigWidget, FilterNamesAreTheComboItemsInOrder) {
  static_assert(std::is_same_v<std::underlying_type_t<MappingType>, unsigned int>);
  static_assert(LOGARITHMIC == 0 && LINEAR == 1);
  const std::vector<std::pair<const std::string *, const char *>> names = {
      {&SOBEL_3X3, "Sobel 3x3"}, {&SOBEL_5X5, "Sobel 5x5"}, {&PREWITT_3X3, "Prewitt 3x3"},
      {&PREWITT_5X5, "Prewitt 5x5"}, {&FILTER_9X9, "9x9"}};
  ASSERT_EQ(panel->normalMapFilterCB->count(), static_cast<int>(names.size()));
  EXPECT_EQ(panel->normalMapFilterCB->currentIndex(), 4);
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    EXPECT_EQ(*names[i].first, names[i].second);
    EXPECT_EQ(panel->normalMapFilterCB->itemText(i).toStdString(), *names[i].first);
    EXPECT_FALSE(panel->normalMapFilterCB->itemData(i).isValid()) << "no user data";
  }
}

TEST_F(ConfigWidget, BuildingAndShowingThePanelAnnouncesNothing) {
  // Emissions inside the constructor have no receiver; what matters is that nothing is left
  // queued or triggered by showing and polishing the panel.
  QSignalSpy spy(panel.get(), SIGNAL(configModified()));
  panel->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  panel->tabWidget->setCurrentIndex(0);
  QApplication::processEvents();
  EXPECT_EQ(spy.count(), 0);
}

struct ClickCase {
  const char *name;
  std::function<QWidget *(Panel &)> control;
  std::function<bool(const Panel &)> settingAfterClick; // the accessor that must follow the click
};

TEST_F(ConfigWidget, ClicksAnnounceOnceAndSetCheckedFromCodeDoesNot) {
  const std::vector<ClickCase> cases = {
      {"linearMappingRB", [](Panel &p) { return p.linearMappingRB; },
       [](const Panel &p) { return p.getMappingType() == LINEAR; }},
      {"logMappingRB", [](Panel &p) { return p.logMappingRB; },
       [](const Panel &p) { return p.getMappingType() == LOGARITHMIC; }},
      {"nodeSplattingRB", [](Panel &p) { return p.nodeSplattingRB; },
       [](const Panel &p) { return !p.edgeSplatting(); }},
      {"edgeSplattingRB", [](Panel &p) { return p.edgeSplattingRB; },
       [](const Panel &p) { return p.edgeSplatting(); }},
      {"adjustSplattingToZoomCB", [](Panel &p) { return p.adjustSplattingToZoomCB; },
       [](const Panel &p) { return !p.adjustSplattingToZoom(); }},
      {"keepGraphImageCB", [](Panel &p) { return p.keepGraphImageCB; },
       [](const Panel &p) { return p.keepOriginalGraphImageInBackground(); }},
      {"edgeSplattingRestrictionCB", [](Panel &p) { return p.edgeSplattingRestrictionCB; },
       [](const Panel &p) { return p.edgeSplattingRestriction(); }},
      {"specularCB", [](Panel &p) { return p.specularCB; }, [](const Panel &p) { return !p.useSpecular(); }},
      {"graphColorsRB", [](Panel &p) { return p.graphColorsRB; },
       [](const Panel &p) { return p.useGraphColorsForDiffuseMap() && !p.useMeanGraphColorsForDiffuseMap(); }},
      {"meanGraphColorsRB", [](Panel &p) { return p.meanGraphColorsRB; },
       [](const Panel &p) { return p.useMeanGraphColorsForDiffuseMap() && !p.useGraphColorsForDiffuseMap(); }},
      {"densityColorMappingRB", [](Panel &p) { return p.densityColorMappingRB; },
       [](const Panel &p) { return !p.useGraphColorsForDiffuseMap() && !p.useMeanGraphColorsForDiffuseMap(); }},
      {"diffuseSplattingGB", [](Panel &p) { return p.diffuseSplattingGB; },
       [](const Panel &p) { return !p.splattingEnabled(); }},
      {"bumpmapGB", [](Panel &p) { return p.bumpmapGB; }, [](const Panel &p) { return !p.bumpmapSplatting(); }},
  };
  for (const ClickCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh panel; the already-checked radio buttons are clicked as is.
    panel = std::make_unique<Panel>();
    QWidget *control = c.control(*panel);
    QSignalSpy spy(panel.get(), SIGNAL(configModified()));
    clickControl(control);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(c.settingAfterClick(*panel));

    spy.clear();
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
      button->setChecked(!button->isChecked());
      button->setChecked(!button->isChecked());
    } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
      group->setChecked(!group->isChecked());
      group->setChecked(!group->isChecked());
    }
    EXPECT_EQ(spy.count(), 0) << "a state set from code is not announced";
  }
}

TEST_F(ConfigWidget, ValueAndIndexChangesAnnounceOncePerChange) {
  struct ValueCase {
    const char *name;
    std::function<void(Panel &)> change;
    std::function<bool(const Panel &)> settingAfterChange;
  };
  const std::vector<ValueCase> cases = {
      {"diffuseRadiusSP set", [](Panel &p) { p.diffuseRadiusSP->setValue(12); },
       [](const Panel &p) { return p.getSplattingRadius() == 12; }},
      {"diffuseRadiusSP stepped", [](Panel &p) { QTest::keyClick(p.diffuseRadiusSP, Qt::Key_Up); },
       [](const Panel &p) { return p.getSplattingRadius() == 6; }},
      {"edgesSplattingSigmaSP set", [](Panel &p) { p.edgesSplattingSigmaSP->setValue(0.1234567891); },
       [](const Panel &p) { return p.getSplattingSigma() == static_cast<float>(0.1234567891); }},
      {"edgesSplattingSigmaSP stepped", [](Panel &p) { QTest::keyClick(p.edgesSplattingSigmaSP, Qt::Key_Down); },
       [](const Panel &p) { return p.getSplattingSigma() == 2.0f; }},
      {"specularExponentSP set", [](Panel &p) { p.specularExponentSP->setValue(77); },
       [](const Panel &p) { return p.getSpecularExponent() == 77.0f; }},
      {"scaleFactorSP set", [](Panel &p) { p.scaleFactorSP->setValue(-2.5); },
       [](const Panel &p) { return p.getBumpmappingScaleFactor() == -2.5f; }},
      {"scaleFactorSP stepped", [](Panel &p) { QTest::keyClick(p.scaleFactorSP, Qt::Key_Up); },
       [](const Panel &p) { return p.getBumpmappingScaleFactor() == 11.0f; }},
      {"normalMapFilterCB index", [](Panel &p) { p.normalMapFilterCB->setCurrentIndex(1); },
       [](const Panel &p) { return p.getNormalMapFilterName() == SOBEL_5X5; }},
      {"normalMapFilterCB key", [](Panel &p) { QTest::keyClick(p.normalMapFilterCB, Qt::Key_Up); },
       [](const Panel &p) { return p.getNormalMapFilterName() == PREWITT_5X5; }},
  };
  for (const ValueCase &c : cases) {
    SCOPED_TRACE(c.name);
    panel = std::make_unique<Panel>();
    QSignalSpy spy(panel.get(), SIGNAL(configModified()));
    c.change(*panel);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(c.settingAfterChange(*panel));
  }
}


struct ColorButtonCase {
  const char *name;
  std::function<QPushButton *(Panel &)> button;
  std::function<mrv::Color(const Panel &)> accessor;
};

std::vector<ColorButtonCase> colorButtons() {
  return {{"ambientButton", [](Panel &p) { return p.ambientButton; },
           [](const Panel &p) { return p.getAmbientColor(); }},
          {"diffuseButton", [](Panel &p) { return p.diffuseButton; },
           [](const Panel &p) { return p.getDiffuseColor(); }},
          {"specularButton", [](Panel &p) { return p.specularButton; },
           [](const Panel &p) { return p.getSpecularColor(); }}};
}

TEST_F(ConfigWidget, EveryColorWrittenIntoAColorButtonReadsBackUnchanged) {
  for (const ColorButtonCase &c : colorButtons()) {
    SCOPED_TRACE(c.name);
    QPushButton *button = c.button(*panel);
    // Each channel runs through all 256 byte values (odd multipliers permute 0..255).
    for (unsigned v = 0; v < 256; ++v) {
      const mrv::Color color(static_cast<unsigned char>(v), static_cast<unsigned char>(255 - v),
                             static_cast<unsigned char>(v * 7u), static_cast<unsigned char>(v * 13u + 5u));
      ConfigWidgetButtonAccess::set(*panel, button, color);
      ASSERT_EQ(c.accessor(*panel), color);
      ASSERT_EQ(ConfigWidgetButtonAccess::get(*panel, button), color);
    }
  }
  // The style sheet is also the visible swatch, so its form is fixed.
  ConfigWidgetButtonAccess::set(*panel, panel->diffuseButton, mrv::Color(1, 22, 133, 4));
  EXPECT_EQ(panel->diffuseButton->styleSheet(), "QPushButton { background-color: rgba(1,22,133,4)}");
}

TEST_F(ConfigWidget, ColorDialogStartsFromTheSwatchAndAcceptedColorGoesToItsButton) {
  const std::vector<QColor> chosen = {QColor(12, 34, 56), QColor(200, 100, 1), QColor(0, 255, 128)};
  const std::vector<mrv::Color> initial = {mrv::Color(255, 255, 255, 255), mrv::Color(0, 0, 0, 255),
                                           mrv::Color(150, 150, 150, 255)};
  const std::vector<ColorButtonCase> cases = colorButtons();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    panel = std::make_unique<Panel>();
    QPushButton *button = cases[i].button(*panel);
    showControl(button);
    QSignalSpy spy(panel.get(), SIGNAL(configModified()));
    QColor shownAtStart;
    bool alphaOffered = true;
    ModalDialogCloser closer([&](QDialog *dialog) {
      auto *colorDialog = qobject_cast<QColorDialog *>(dialog);
      if (colorDialog == nullptr) return dialog->reject();
      shownAtStart = colorDialog->currentColor();
      alphaOffered = colorDialog->testOption(QColorDialog::ShowAlphaChannel);
      colorDialog->setCurrentColor(chosen[i]);
      colorDialog->accept();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(closer.handled());
    EXPECT_EQ(shownAtStart, QColor(initial[i].getR(), initial[i].getG(), initial[i].getB()));
    EXPECT_FALSE(alphaOffered);
    EXPECT_EQ(spy.count(), 1);
    for (size_t j = 0; j < cases.size(); ++j) {
      const mrv::Color expected =
          j == i ? mrv::Color(static_cast<unsigned char>(chosen[i].red()), static_cast<unsigned char>(chosen[i].green()),
                              static_cast<unsigned char>(chosen[i].blue()), 255)
                 : initial[j];
      EXPECT_EQ(cases[j].accessor(*panel), expected) << cases[j].name;
    }
  }
}

TEST_F(ConfigWidget, CancelledColorDialogKeepsTheColorButStillAnnouncesOnce) {
  showControl(panel->specularButton);
  QSignalSpy spy(panel.get(), SIGNAL(configModified()));
  ModalDialogCloser closer([](QDialog *dialog) {
    if (auto *colorDialog = qobject_cast<QColorDialog *>(dialog)) colorDialog->setCurrentColor(Qt::red);
    dialog->reject();
  });
  QTest::mouseClick(panel->specularButton, Qt::LeftButton);
  ASSERT_TRUE(closer.handled());
  EXPECT_EQ(panel->getSpecularColor(), mrv::Color(150, 150, 150, 255));
  EXPECT_EQ(spy.count(), 1);
}

// Counts the paint events of one widget. The window's active and inactive palettes are made
// equal first: otherwise the re-activation after a dialog closes repaints everything, and an
// explicit repaint request could not be told apart.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget *w) {
    QWidget *window = w->window();
    QPalette palette = window->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role)
      palette.setBrush(QPalette::Inactive, static_cast<QPalette::ColorRole>(role),
                       palette.brush(QPalette::Active, static_cast<QPalette::ColorRole>(role)));
    window->setPalette(palette);
    w->installEventFilter(this);
  }
  int count = 0;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// Processes events until no layout or paint work has happened for several rounds (bounded).
void settle() {
  struct Activity : QObject {
    bool busy = false;
    bool eventFilter(QObject *, QEvent *event) override {
      const QEvent::Type t = event->type();
      if (t == QEvent::Paint || t == QEvent::UpdateRequest || t == QEvent::LayoutRequest) busy = true;
      return false;
    }
  } activity;
  qApp->installEventFilter(&activity);
  for (int quiet = 0, round = 0; quiet < 5 && round < 200; ++round) {
    activity.busy = false;
    QTest::qWait(5);
    quiet = activity.busy ? 0 : quiet + 1;
  }
  qApp->removeEventFilter(&activity);
}

// Applies the dialog's "Black to white" preset through its controls, then accepts or rejects.
void editToBlackAndWhite(QDialog *dialog, bool accept) {
  auto *presets = dialog->findChild<QComboBox *>("presetsCB");
  auto *apply = dialog->findChild<QPushButton *>("applyPresetButton");
  if (presets != nullptr && apply != nullptr) {
    presets->setCurrentIndex(presets->findText("Black to white"));
    apply->click();
  }
  accept ? dialog->accept() : dialog->reject();
}

TEST_F(ConfigWidget, RejectedColorScaleDialogChangesNothing) {
  showControl(panel->configureColorScaleButton);
  const mrv::ColorScale before = panel->getColorScale();
  PaintCounter paints(panel->colorScaleWidget);
  settle();
  paints.count = 0;
  QSignalSpy spy(panel.get(), SIGNAL(configModified()));
  ModalDialogCloser closer([](QDialog *dialog) { editToBlackAndWhite(dialog, false); });
  QTest::mouseClick(panel->configureColorScaleButton, Qt::LeftButton);
  ASSERT_TRUE(closer.handled());
  settle();
  EXPECT_EQ(panel->getColorScale(), before);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(paints.count, 0);
}

TEST_F(ConfigWidget, AcceptedColorScaleDialogReplacesTheScaleAnnouncesOnceAndRepaints) {
  showControl(panel->configureColorScaleButton);
  PaintCounter paints(panel->colorScaleWidget);
  settle();
  paints.count = 0;
  QSignalSpy spy(panel.get(), SIGNAL(configModified()));
  bool startedFromCurrentScale = false;
  ModalDialogCloser closer([&](QDialog *dialog) {
    if (auto *editor = qobject_cast<mrv::ColorScaleConfigDialog *>(dialog))
      startedFromCurrentScale = editor->getColorScale() == panel->getColorScale();
    editToBlackAndWhite(dialog, true);
  });
  QTest::mouseClick(panel->configureColorScaleButton, Qt::LeftButton);
  ASSERT_TRUE(closer.handled());
  EXPECT_TRUE(startedFromCurrentScale);
  EXPECT_EQ(panel->getColorScale().colors(),
            (std::vector<mrv::Color>{mrv::Color(0, 0, 0, 255), mrv::Color(255, 255, 255, 255)}));
  EXPECT_EQ(spy.count(), 1);
  settle();
  EXPECT_GE(paints.count, 1);

  const QImage shown = panel->colorScaleWidget->grab().toImage();
  EXPECT_EQ(shown.pixelColor(0, shown.height() / 2), QColor(0, 0, 0));
  EXPECT_EQ(shown.pixelColor(shown.width() - 1, shown.height() / 2), QColor(255, 255, 255));
}

TEST_F(ConfigWidget, UncheckedGroupBoxDisablesItsControlsWhileAccessorsStillAnswer) {
  struct GroupCase {
    const char *name;
    QGroupBox *group;
    std::vector<QWidget *> inside;
    std::function<bool(const Panel &)> accessorsAnswer;
  };
  const std::vector<GroupCase> cases = {
      {"diffuseSplattingGB", panel->diffuseSplattingGB,
       {panel->diffuseRadiusSP, panel->edgesSplattingSigmaSP},
       [](const Panel &p) {
         return !p.splattingEnabled() && p.getSplattingRadius() == 5 && p.getSplattingSigma() == 3.0f;
       }},
      {"bumpmapGB", panel->bumpmapGB,
       {panel->normalMapFilterCB, panel->scaleFactorSP},
       [](const Panel &p) {
         return !p.bumpmapSplatting() && p.getNormalMapFilterName() == FILTER_9X9 &&
                p.getBumpmappingScaleFactor() == 10.0f;
       }},
  };
  for (const GroupCase &c : cases) {
    SCOPED_TRACE(c.name);
    for (QWidget *w : c.inside) EXPECT_TRUE(w->isEnabled());
    clickControl(c.group);
    ASSERT_FALSE(c.group->isChecked());
    for (QWidget *w : c.inside) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(c.accessorsAnswer(*panel));
  }
}

} // namespace
