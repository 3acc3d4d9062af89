// The colour scale editor driven through its controls, as a user or a script would.
#include "mrv/ColorScaleConfigDialog.h"

#include "ModalDialogCloser.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Fully opaque colours, so a comparison with a scale's stops is exact.
const mrv::Color GREEN(0, 255, 0), BLUE(0, 0, 255), YELLOW(255, 255, 0), RED(255, 0, 0), DARK_RED(79, 0, 0);

class ColorScaleDialog : public ::testing::Test {
protected:
  // With native dialogs off, the colour dialog is a Qt widget that the tests can drive. The
  // attribute belongs to the application and stays set after the test.
  void SetUp() override { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

  // Looks a control up by object name and type. A missing one is recorded with EXPECT, since a
  // fatal ASSERT cannot be used in a function that returns a value.
  template <typename T> T *child(mrv::ColorScaleConfigDialog &dialog, const char *name) {
    T *w = dialog.findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Presses `button` while a colour dialog answers with `color` (or is cancelled when invalid).
  // Returns whether the colour dialog offered the alpha channel.
  bool pickColor(QPushButton *button, const QColor &color) {
    bool alphaOffered = false;
    // Must exist before the click: the handler runs while the click is still in progress, which is
    // also why it can write to the local flag.
    ModalDialogCloser closer([&](QDialog *d) {
      auto *colorDialog = qobject_cast<QColorDialog *>(d);
      // Any other dialog is rejected as well, so the flag stays false and the button's effect
      // fails to appear.
      if (colorDialog == nullptr || !color.isValid()) return d->reject();
      alphaOffered = colorDialog->testOption(QColorDialog::ShowAlphaChannel);
      colorDialog->setCurrentColor(color);
      colorDialog->accept();
    });
    button->click();
    EXPECT_TRUE(closer.handled());
    return alphaOffered;
  }

  mrv::ColorScale initial{{GREEN, BLUE, RED}, true};
};

TEST_F(ColorScaleDialog, StartsFromTheGivenScaleAndOkReturnsItUntouched) {
  // Starts empty so that each stop gets its own position. Three evenly spread colours would sit at
  // 0, 0.5 and 1, so the stop at 0.1 shows whether positions are kept or recomputed.
  mrv::ColorScale uneven(std::vector<mrv::Color>{}, false);
  uneven.setColorAtPos(0.f, RED);
  uneven.setColorAtPos(0.1f, GREEN);
  uneven.setColorAtPos(1.f, BLUE);
  mrv::ColorScaleConfigDialog dialog(uneven, nullptr);
  EXPECT_EQ(child<QListWidget>(dialog, "colorList")->count(), 3);
  EXPECT_FALSE(child<QCheckBox>(dialog, "gradientCB")->isChecked());
  EXPECT_EQ(dialog.getColorScale(), uneven) << "positions survive a round trip";

  // Goes through the Ok button rather than calling accept(), so the button's connection is tested
  // too.
  ModalDialogCloser closer([](QDialog *d) {
    d->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(closer.handled());
}

TEST_F(ColorScaleDialog, EditingAColorKeepsItsPositionAndOffersAlpha) {
  mrv::ColorScaleConfigDialog dialog(initial, nullptr);
  child<QListWidget>(dialog, "colorList")->setCurrentRow(1);
  // The alpha of 40 has to come back in the stop at 0.5, next to the untouched stops at 0 and 1.
  EXPECT_TRUE(pickColor(child<QPushButton>(dialog, "editColorButton"), QColor(10, 20, 30, 40)));
  EXPECT_EQ(dialog.getColorScale().getColorMap(),
            (std::map<float, mrv::Color>{{0.f, GREEN}, {0.5f, mrv::Color(10, 20, 30, 40)}, {1.f, RED}}));

  // An invalid colour makes the helper cancel; row 1 is still the one being edited.
  pickColor(child<QPushButton>(dialog, "editColorButton"), QColor());
  EXPECT_EQ(dialog.getColorScale().colors()[1], mrv::Color(10, 20, 30, 40)) << "a cancelled edit changes nothing";
}

TEST_F(ColorScaleDialog, AddRemoveAndMoveReshapeTheList) {
  mrv::ColorScaleConfigDialog dialog(initial, nullptr);
  auto *list = child<QListWidget>(dialog, "colorList");
  auto *remove = child<QPushButton>(dialog, "removeColorButton");

  list->setCurrentRow(0);
  pickColor(child<QPushButton>(dialog, "addColorButton"), QColor(255, 255, 0));
  EXPECT_EQ(dialog.getColorScale().colors(), (std::vector<mrv::Color>{GREEN, YELLOW, BLUE, RED}))
      << "added after the selected colour";
  // The key is looked up as an exact float: four colours spread evenly lie at 0, 1/3, 2/3 and 1.
  EXPECT_EQ(dialog.getColorScale().getColorMap().count(1.f / 3.f), 1u) << "spread evenly again";
  EXPECT_EQ(list->currentRow(), 1);
  pickColor(child<QPushButton>(dialog, "addColorButton"), QColor());
  EXPECT_EQ(list->count(), 4) << "a cancelled add adds nothing";

  // Acts on YELLOW, which the add left selected at row 1; the cancelled add must not have moved
  // the selection.
  child<QPushButton>(dialog, "moveDownButton")->click();
  EXPECT_EQ(dialog.getColorScale().colors(), (std::vector<mrv::Color>{GREEN, BLUE, YELLOW, RED}));
  EXPECT_EQ(list->currentRow(), 2) << "the selection follows the moved colour";
  list->setCurrentRow(3);
  child<QPushButton>(dialog, "moveUpButton")->click();
  EXPECT_EQ(dialog.getColorScale().colors(), (std::vector<mrv::Color>{GREEN, BLUE, RED, YELLOW}));
  list->setCurrentRow(3);
  EXPECT_FALSE(child<QPushButton>(dialog, "moveDownButton")->isEnabled());
  list->setCurrentRow(0);
  EXPECT_FALSE(child<QPushButton>(dialog, "moveUpButton")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(dialog, "moveDownButton")->isEnabled());

  list->setCurrentRow(0);
  remove->click();
  EXPECT_EQ(dialog.getColorScale().colors(), (std::vector<mrv::Color>{BLUE, RED, YELLOW}));
  // No row is selected in between, so this passes only if the first removal leaves BLUE, the new
  // first colour, current.
  remove->click();
  EXPECT_EQ(dialog.getColorScale().colors(), (std::vector<mrv::Color>{RED, YELLOW}));
  EXPECT_FALSE(remove->isEnabled()) << "a scale keeps two stops";
  // click() on a disabled button does nothing, so the count stays at 2.
  remove->click();
  EXPECT_EQ(list->count(), 2);
}

TEST_F(ColorScaleDialog, GradientCheckBoxSetsTheFlag) {
  mrv::ColorScaleConfigDialog dialog(initial, nullptr);
  auto *gradient = child<QCheckBox>(dialog, "gradientCB");
  // Fatal, because the click below toggles: from an unchecked box it would set the flag instead of
  // clearing it.
  ASSERT_TRUE(gradient->isChecked());
  gradient->click();
  EXPECT_FALSE(dialog.getColorScale().isGradient());
  EXPECT_EQ(dialog.getColorScale().colors(), initial.colors());
}

// Relative luminance (sRGB weights on linearised channels).
double luminance(const mrv::Color &c) {
  auto lin = [](unsigned char v) {
    const double s = v / 255.0;
    // Near black the sRGB curve is a straight line: channel values up to 10 (10/255 = 0.039) take
    // it, 11 (0.043) and above take the power.
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so black gives 0 and white 1. Alpha plays no part.
  return 0.2126 * lin(c.getR()) + 0.7152 * lin(c.getG()) + 0.0722 * lin(c.getB());
}

TEST_F(ColorScaleDialog, PresetsReplaceTheColoursAndKeepTheGradientChoice) {
  mrv::ColorScaleConfigDialog dialog(initial, nullptr);
  auto *presets = child<QComboBox>(dialog, "presetsCB");
  auto *apply = child<QPushButton>(dialog, "applyPresetButton");
  // The opposite of the fixture's flag, so a preset that brought its own gradient setting would
  // show.
  child<QCheckBox>(dialog, "gradientCB")->setChecked(false);
  auto applyPreset = [&](const char *name) {
    // Matches the start of the label, so an entry may carry more text after the name. findText
    // gives -1 when nothing matches.
    const int index = presets->findText(name, Qt::MatchStartsWith);
    EXPECT_GE(index, 0) << name;
    presets->setCurrentIndex(index);
    apply->click();
    return dialog.getColorScale().colors();
  };

  EXPECT_EQ(applyPreset("Green to dark red"), (std::vector<mrv::Color>{GREEN, BLUE, YELLOW, RED, DARK_RED}));
  EXPECT_FALSE(dialog.getColorScale().isGradient());
  EXPECT_EQ(applyPreset("Black to white"),
            (std::vector<mrv::Color>{mrv::Color(0, 0, 0), mrv::Color(255, 255, 255)}));
  EXPECT_EQ(child<QListWidget>(dialog, "colorList")->count(), 2);
  // The perceptual and colour-blind-safe scales must read from dark to light.
  for (const char *name : {"Viridis", "Cividis"}) {
    const std::vector<mrv::Color> colors = applyPreset(name);
    ASSERT_GE(colors.size(), 5u) << name;
    // Strictly brighter at each step, so two neighbours of equal luminance fail as well.
    for (size_t i = 1; i < colors.size(); ++i) EXPECT_GT(luminance(colors[i]), luminance(colors[i - 1])) << name << i;
  }
}

TEST_F(ColorScaleDialog, PreviewShowsTheEditedScale) {
  mrv::ColorScaleConfigDialog dialog(mrv::ColorScale({RED, BLUE}, false), nullptr);
  auto *preview = child<QWidget>(dialog, "previewWidget");
  dialog.show();
  // The preview is grabbed only once the window is on screen and its layout has given the widget
  // its size.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QImage blocks = preview->grab().toImage();
  const int y = blocks.height() / 2, w = blocks.width();
  // Without a gradient, two colours fill one half each. Sampling two pixels either side of the
  // middle keeps clear of the boundary itself.
  EXPECT_EQ(blocks.pixelColor(w / 2 - 2, y), QColor(255, 0, 0));
  EXPECT_EQ(blocks.pixelColor(w / 2 + 2, y), QColor(0, 0, 255));

  child<QCheckBox>(dialog, "gradientCB")->click();
  const QImage gradient = preview->grab().toImage();
  // Reuses the width and row of the first grab, as the preview keeps its size when the box is
  // toggled.
  const QColor middle = gradient.pixelColor(w / 2, y);
  // Halfway from red to blue both channels are 127.5; the tolerance covers rounding and the
  // sampled pixel's offset from the exact middle.
  EXPECT_NEAR(middle.red(), 128, 3);
  EXPECT_NEAR(middle.blue(), 128, 3);
}

} // namespace
