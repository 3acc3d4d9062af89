// Modal editor of a colour scale: its colours, the gradient flag, ready-made scales, a preview.
#pragma once

#include "mrv/ColorScale.h"

#include <QDialog>

class QListWidget;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace mrv {

class ColorScaleConfigDialog : public QDialog {
  Q_OBJECT
public:
  ColorScaleConfigDialog(const ColorScale &scale, QWidget *parent = nullptr);
  ~ColorScaleConfigDialog() override;

  // The scale as edited so far (what OK accepts).
  const ColorScale &getColorScale() const { return scale_; }

private:
  class Preview;
  void rebuildList();
  void refresh();

  ColorScale scale_;
  QListWidget *list_ = nullptr;
  QCheckBox *gradientCB_ = nullptr;
  QComboBox *presetsCB_ = nullptr;
  Preview *preview_ = nullptr;
};

} // namespace mrv
