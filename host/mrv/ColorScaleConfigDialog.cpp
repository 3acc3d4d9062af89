/*
 * Edits a private copy of a colour scale, which the caller reads back through getColorScale. The
 * scale is the one source of truth: each slot that changes colours writes to it and then calls
 * rebuildList, which refills the list, the buttons and the preview from it. List rows follow the
 * map's position order, so a row number also indexes the result of stops(). Adding, removing and
 * presets go through respread, which spaces the stops evenly, while editing and swapping write
 * colours at existing positions.
 */
#include "mrv/ColorScaleConfigDialog.h"

#include "engine/ColorScales.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace mrv {

namespace {

QColor toQColor(const Color &c) { return QColor(c.getR(), c.getG(), c.getB(), c.getA()); }

Color fromQColor(const QColor &c) {
  return Color(static_cast<unsigned char>(c.red()), static_cast<unsigned char>(c.green()),
               static_cast<unsigned char>(c.blue()), static_cast<unsigned char>(c.alpha()));
}

// Background that makes transparency visible under a colour painted over it. Odd rows of cells
// start one cell further right, and each cell is cut to the rectangle so that nothing is painted
// past its edge.
void paintCheckerboard(QPainter &painter, const QRect &rect) {
  const int cell = 6;
  painter.fillRect(rect, QColor(255, 255, 255));
  for (int y = rect.top(); y <= rect.bottom(); y += cell)
    for (int x = rect.left() + (((y - rect.top()) / cell) % 2) * cell; x <= rect.right(); x += 2 * cell)
      painter.fillRect(QRect(x, y, cell, cell).intersected(rect), QColor(204, 204, 204));
}

QIcon swatch(const Color &c) {
  QPixmap pixmap(24, 16);
  QPainter painter(&pixmap);
  paintCheckerboard(painter, pixmap.rect());
  painter.fillRect(pixmap.rect(), toQColor(c));
  painter.setPen(Qt::black);
  // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and height,
  // so the rectangle is shrunk to keep the right and bottom edges inside the pixmap.
  painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

} // namespace

// Shows what the scale itself answers (getColorAtPos at every column), so uneven stop
// positions and block stepping look exactly as the renderer will sample them.
class ColorScaleConfigDialog::Preview : public QWidget {
public:
  // Keeps only the pointer, so the scale must outlive the painting; the dialog passes its own
  // scale_, and an edit shows after the next update().
  Preview(const ColorScale *scale, QWidget *parent) : QWidget(parent), scale_(scale) {
    setMinimumSize(200, 30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    paintCheckerboard(painter, rect());
    const int w = width();
    for (int x = 0; x < w; ++x) {
      // The first column reads position 0 and the last reads 1: at width 201, column 100 gives
      // 0.5. A single column would divide by zero, so it reads 0.
      const float pos = w > 1 ? static_cast<float>(x) / static_cast<float>(w - 1) : 0.f;
      painter.fillRect(QRect(x, 0, 1, height()), toQColor(scale_->getColorAtPos(pos)));
    }
  }

private:
  const ColorScale *scale_;
};

// Built on the first call and kept, so the names stay in the language in use at that moment. The
// order matters: the combo box is filled from this list and applyPreset uses its index to look up
// the colours.
const std::vector<ColorScaleConfigDialog::Preset> &ColorScaleConfigDialog::presets() {
  static const std::vector<Preset> list = [] {
    std::vector<Preset> out;
    for (const splat::PresetScale &p : splat::presetScales()) {
      Preset preset{tr(p.name.c_str()), {}};
      for (const splat::Rgba8 &c : p.colors) preset.colors.push_back(Color(c[0], c[1], c[2], c[3]));
      out.push_back(std::move(preset));
    }
    return out;
  }();
  return list;
}

ColorScaleConfigDialog::ColorScaleConfigDialog(const ColorScale &scale, QWidget *parent)
    : QDialog(parent), scale_(scale) {
  setWindowTitle(tr("Color scale"));
  setModal(true);

  list_ = new QListWidget(this);
  list_->setObjectName("colorList");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);

  addButton_ = new QPushButton(tr("Add..."), this);
  addButton_->setObjectName("addColorButton");
  editButton_ = new QPushButton(tr("Edit..."), this);
  editButton_->setObjectName("editColorButton");
  removeButton_ = new QPushButton(tr("Remove"), this);
  removeButton_->setObjectName("removeColorButton");
  upButton_ = new QPushButton(tr("Move up"), this);
  upButton_->setObjectName("moveUpButton");
  downButton_ = new QPushButton(tr("Move down"), this);
  downButton_->setObjectName("moveDownButton");
  // The buttons must not grab Return, which accepts the dialog.
  for (QPushButton *b : {addButton_, editButton_, removeButton_, upButton_, downButton_}) b->setAutoDefault(false);

  auto *buttons = new QVBoxLayout;
  buttons->addWidget(addButton_);
  buttons->addWidget(editButton_);
  buttons->addWidget(removeButton_);
  buttons->addWidget(upButton_);
  buttons->addWidget(downButton_);
  buttons->addStretch(1);

  auto *listRow = new QHBoxLayout;
  listRow->addWidget(list_, 1);
  listRow->addLayout(buttons);

  gradientCB_ = new QCheckBox(tr("Gradient"), this);
  gradientCB_->setObjectName("gradientCB");
  // Set before the toggled signal is connected, so opening the dialog does not call setGradient.
  gradientCB_->setChecked(scale_.isGradient());

  presetsCB_ = new QComboBox(this);
  presetsCB_->setObjectName("presetsCB");
  for (const Preset &preset : presets()) presetsCB_->addItem(preset.name);
  auto *applyPresetButton = new QPushButton(tr("Apply"), this);
  applyPresetButton->setObjectName("applyPresetButton");
  applyPresetButton->setAutoDefault(false);

  auto *presetRow = new QHBoxLayout;
  presetRow->addWidget(new QLabel(tr("Ready scales:"), this));
  presetRow->addWidget(presetsCB_, 1);
  presetRow->addWidget(applyPresetButton);

  // Points at the dialog's copy, not at the constructor's argument, so it shows the edits.
  preview_ = new Preview(&scale_, this);
  preview_->setObjectName("previewWidget");

  auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttonBox->setObjectName("buttonBox");

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(presetRow);
  layout->addLayout(listRow, 1);
  layout->addWidget(gradientCB_);
  layout->addWidget(preview_);
  layout->addWidget(buttonBox);

  connect(addButton_, SIGNAL(clicked()), this, SLOT(addColor()));
  connect(editButton_, SIGNAL(clicked()), this, SLOT(editColor()));
  connect(removeButton_, SIGNAL(clicked()), this, SLOT(removeColor()));
  connect(upButton_, SIGNAL(clicked()), this, SLOT(moveColorUp()));
  connect(downButton_, SIGNAL(clicked()), this, SLOT(moveColorDown()));
  connect(list_, SIGNAL(itemDoubleClicked(QListWidgetItem *)), this, SLOT(editColor()));
  connect(list_, SIGNAL(currentRowChanged(int)), this, SLOT(updateButtons()));
  connect(gradientCB_, SIGNAL(toggled(bool)), this, SLOT(setGradient(bool)));
  connect(applyPresetButton, SIGNAL(clicked()), this, SLOT(applyPreset()));
  connect(buttonBox, SIGNAL(accepted()), this, SLOT(accept()));
  connect(buttonBox, SIGNAL(rejected()), this, SLOT(reject()));

  // Comes last because it needs the list, the buttons and the preview to exist; it also gives the
  // buttons their first state.
  rebuildList(0);
}

ColorScaleConfigDialog::~ColorScaleConfigDialog() = default;

std::vector<std::pair<float, Color>> ColorScaleConfigDialog::stops() const {
  return std::vector<std::pair<float, Color>>(scale_.colorMap().begin(), scale_.colorMap().end());
}

// Refills the list from the scale and selects the given row, brought into range. An empty scale
// leaves no row selected.
void ColorScaleConfigDialog::rebuildList(int selectRow) {
  // Clearing and selecting would emit currentRowChanged and run updateButtons on a half-filled
  // list; it is called once below instead.
  list_->blockSignals(true);
  list_->clear();
  for (const auto &stop : stops()) {
    const Color &c = stop.second;
    list_->addItem(new QListWidgetItem(swatch(c), QStringLiteral("%1   rgba(%2, %3, %4, %5)")
                                                      .arg(static_cast<double>(stop.first), 0, 'f', 3)
                                                      .arg(c.getR())
                                                      .arg(c.getG())
                                                      .arg(c.getB())
                                                      .arg(c.getA())));
  }
  if (list_->count() > 0) list_->setCurrentRow(std::clamp(selectRow, 0, list_->count() - 1));
  list_->blockSignals(false);
  updateButtons();
  preview_->update();
}

void ColorScaleConfigDialog::updateButtons() {
  const int row = list_->currentRow();
  const int count = list_->count();
  editButton_->setEnabled(row >= 0);
  // Two stops at least: a single colour is itself held at both ends of the scale.
  removeButton_->setEnabled(row >= 0 && count > 2);
  upButton_->setEnabled(row > 0);
  downButton_->setEnabled(row >= 0 && row < count - 1);
}

// Adding or removing a colour spreads the colours evenly again; editing and moving keep
// the positions the scale came with.
void ColorScaleConfigDialog::respread(const std::vector<Color> &colors, int selectRow) {
  // The flag comes from the check box, so a preset or a changed list of colours keeps the current
  // gradient or block mode.
  scale_.setColorScale(colors, gradientCB_->isChecked());
  rebuildList(selectRow);
}

void ColorScaleConfigDialog::addColor() {
  const std::vector<std::pair<float, Color>> current = stops();
  const int row = list_->currentRow();
  const QColor initial = row >= 0 ? toQColor(current[static_cast<size_t>(row)].second) : QColor(Qt::white);
  const QColor chosen = QColorDialog::getColor(initial, this, tr("New color"), QColorDialog::ShowAlphaChannel);
  // A cancelled colour dialog returns an invalid colour, and the scale stays as it was.
  if (!chosen.isValid()) return;
  std::vector<Color> colors;
  for (const auto &stop : current) colors.push_back(stop.second);
  // The new colour goes just below the selected row, or to the end when none is selected. With row
  // 0 of three selected it becomes row 1, and the four stops move to 0, 1/3, 2/3 and 1.
  const size_t at = row >= 0 ? static_cast<size_t>(row) + 1 : colors.size();
  colors.insert(colors.begin() + static_cast<long>(at), fromQColor(chosen));
  respread(colors, static_cast<int>(at));
}

void ColorScaleConfigDialog::editColor() {
  const int row = list_->currentRow();
  if (row < 0) return;
  const auto stop = stops()[static_cast<size_t>(row)];
  const QColor chosen =
      QColorDialog::getColor(toQColor(stop.second), this, tr("Edit color"), QColorDialog::ShowAlphaChannel);
  if (!chosen.isValid()) return;
  // The position is an existing key, so this overwrites that stop's colour and the number of rows
  // stays the same.
  scale_.setColorAtPos(stop.first, fromQColor(chosen));
  rebuildList(row);
}

void ColorScaleConfigDialog::removeColor() {
  const int row = list_->currentRow();
  // Repeats the conditions of updateButtons, so the slot keeps two stops however it is called.
  if (row < 0 || list_->count() <= 2) return;
  std::vector<Color> colors;
  for (const auto &stop : stops()) colors.push_back(stop.second);
  colors.erase(colors.begin() + row);
  // The same row number now selects the colour that followed; after removing the last row,
  // rebuildList falls back to the new last one.
  respread(colors, row);
}

void ColorScaleConfigDialog::swapColors(int row, int otherRow) {
  // A copy of the stops, so the first write below does not change the colour that the second one
  // needs.
  const std::vector<std::pair<float, Color>> current = stops();
  const auto &a = current[static_cast<size_t>(row)];
  const auto &b = current[static_cast<size_t>(otherRow)];
  scale_.setColorAtPos(a.first, b.second);
  scale_.setColorAtPos(b.first, a.second);
  rebuildList(otherRow);
}

void ColorScaleConfigDialog::moveColorUp() {
  const int row = list_->currentRow();
  if (row > 0) swapColors(row, row - 1);
}

void ColorScaleConfigDialog::moveColorDown() {
  const int row = list_->currentRow();
  if (row >= 0 && row < list_->count() - 1) swapColors(row, row + 1);
}

void ColorScaleConfigDialog::setGradient(bool gradient) {
  scale_.setGradient(gradient);
  // The list shows only positions and colours, which the flag does not affect, so repainting the
  // preview is enough.
  preview_->update();
}

void ColorScaleConfigDialog::applyPreset() {
  const int index = presetsCB_->currentIndex();
  // The index is -1 when the combo box has no current entry.
  if (index < 0 || index >= static_cast<int>(presets().size())) return;
  // Replaces all the colours edited so far and selects the first row.
  respread(presets()[static_cast<size_t>(index)].colors, 0);
}

} // namespace mrv
