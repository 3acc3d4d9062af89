// Modal editor of a colour scale: its colours, the gradient flag, ready-made scales, a preview.
#pragma once

#include "mrv/ColorScale.h"

#include <QDialog>
#include <QString>

#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

namespace mrv {

class ColorScaleConfigDialog : public QDialog {
  Q_OBJECT
public:
  // A ready-made scale offered by the dialog.
  struct Preset {
    QString name;
    std::vector<Color> colors;
  };

  explicit ColorScaleConfigDialog(const ColorScale &scale, QWidget *parent = nullptr);
  ~ColorScaleConfigDialog() override;

  // The scale as edited so far (what OK accepts).
  const ColorScale &getColorScale() const { return scale_; }

  static const std::vector<Preset> &presets();

private slots:
  void addColor();
  void editColor();
  void removeColor();
  void moveColorUp();
  void moveColorDown();
  void setGradient(bool gradient);
  void applyPreset();
  void updateButtons();

private:
  class Preview;

  // Stops as (position, colour), in position order: what the list shows row by row.
  std::vector<std::pair<float, Color>> stops() const;
  void swapColors(int row, int otherRow);
  void respread(const std::vector<Color> &colors, int selectRow);
  void rebuildList(int selectRow);

  ColorScale scale_;
  QListWidget *list_ = nullptr;
  QPushButton *addButton_ = nullptr;
  QPushButton *editButton_ = nullptr;
  QPushButton *removeButton_ = nullptr;
  QPushButton *upButton_ = nullptr;
  QPushButton *downButton_ = nullptr;
  QCheckBox *gradientCB_ = nullptr;
  QComboBox *presetsCB_ = nullptr;
  Preview *preview_ = nullptr;
};

} // namespace mrv
