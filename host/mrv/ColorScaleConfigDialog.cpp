#include "mrv/ColorScaleConfigDialog.h"

namespace mrv {

ColorScaleConfigDialog::ColorScaleConfigDialog(const ColorScale &scale, QWidget *parent) : QDialog(parent), scale_(scale) {}
ColorScaleConfigDialog::~ColorScaleConfigDialog() = default;

} // namespace mrv
