#include "GraphSplattingInteractorConfigWidget.h"

#include "mrv/ColorScaleConfigDialog.h"

#include <QColorDialog>
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <vector>

const std::string SOBEL_3X3 = "Sobel 3x3";
const std::string SOBEL_5X5 = "Sobel 5x5";
const std::string PREWITT_3X3 = "Prewitt 3x3";
const std::string PREWITT_5X5 = "Prewitt 5x5";
const std::string FILTER_9X9 = "9x9";

GraphSplattingInteractorConfigWidget::GraphSplattingInteractorConfigWidget(QWidget *parent) : QWidget(parent) {
  setupUi(this);
  connect(configureColorScaleButton, SIGNAL(clicked()), this, SLOT(configureColorScale()));

  const std::vector<mrv::Color> colors = {mrv::Color(0, 255, 0, 255), mrv::Color(0, 0, 255, 255),
                                          mrv::Color(255, 255, 0, 255), mrv::Color(255, 0, 0, 255),
                                          mrv::Color(79, 0, 0, 255)};
  colorScale.setColorScale(colors, true);

  setButtonBackgroundColor(ambientButton, mrv::Color(255, 255, 255, 255));
  setButtonBackgroundColor(diffuseButton, mrv::Color(0, 0, 0, 255));
  setButtonBackgroundColor(specularButton, mrv::Color(150, 150, 150, 255));

  for (const std::string *name : {&SOBEL_3X3, &SOBEL_5X5, &PREWITT_3X3, &PREWITT_5X5, &FILTER_9X9})
    normalMapFilterCB->addItem(QString::fromStdString(*name));
  normalMapFilterCB->setCurrentIndex(4);

  colorScaleWidget->setColorScale(&colorScale);

  // Connected only now that every default is in place, so building the panel announces nothing.
  // Buttons announce clicks rather than toggles: a state set from code is not a user change.
  connect(logMappingRB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
  connect(linearMappingRB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
  connect(diffuseSplattingGB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
  connect(diffuseRadiusSP, SIGNAL(valueChanged(int)), this, SLOT(emitconfigModifiedSignal()));
  connect(edgesSplattingSigmaSP, SIGNAL(valueChanged(double)), this, SLOT(emitconfigModifiedSignal()));
  connect(edgeSplattingRB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
  connect(nodeSplattingRB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
  connect(adjustSplattingToZoomCB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
  connect(ambientButton, SIGNAL(clicked()), this, SLOT(pressAmbientColorButton()));
  connect(diffuseButton, SIGNAL(clicked()), this, SLOT(pressDiffuseColorButton()));
  connect(specularButton, SIGNAL(clicked()), this, SLOT(pressSpecularColorButton()));
  connect(bumpmapGB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
  connect(specularCB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
  connect(specularExponentSP, SIGNAL(valueChanged(int)), this, SLOT(emitconfigModifiedSignal()));
  connect(normalMapFilterCB, SIGNAL(currentIndexChanged(int)), this, SLOT(emitconfigModifiedSignal()));
  connect(keepGraphImageCB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
  connect(scaleFactorSP, SIGNAL(valueChanged(double)), this, SLOT(emitconfigModifiedSignal()));
  connect(edgeSplattingRestrictionCB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
  connect(densityColorMappingRB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
  connect(graphColorsRB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
  connect(meanGraphColorsRB, SIGNAL(clicked()), this, SLOT(emitconfigModifiedSignal()));
}

const mrv::ColorScale &GraphSplattingInteractorConfigWidget::getColorScale() const { return colorScale; }

bool GraphSplattingInteractorConfigWidget::gradientColorScale() { return colorScale.isGradient(); }

MappingType GraphSplattingInteractorConfigWidget::getMappingType() const {
  return logMappingRB->isChecked() ? LOGARITHMIC : LINEAR;
}

bool GraphSplattingInteractorConfigWidget::splattingEnabled() const { return diffuseSplattingGB->isChecked(); }

int GraphSplattingInteractorConfigWidget::getSplattingRadius() const { return diffuseRadiusSP->value(); }

float GraphSplattingInteractorConfigWidget::getSplattingSigma() const {
  return static_cast<float>(edgesSplattingSigmaSP->value());
}

bool GraphSplattingInteractorConfigWidget::edgeSplatting() const { return edgeSplattingRB->isChecked(); }

bool GraphSplattingInteractorConfigWidget::adjustSplattingToZoom() const {
  return adjustSplattingToZoomCB->isChecked();
}

bool GraphSplattingInteractorConfigWidget::bumpmapSplatting() const { return bumpmapGB->isChecked(); }

mrv::Color GraphSplattingInteractorConfigWidget::getAmbientColor() const { return getButtonColor(ambientButton); }

mrv::Color GraphSplattingInteractorConfigWidget::getDiffuseColor() const { return getButtonColor(diffuseButton); }

bool GraphSplattingInteractorConfigWidget::useSpecular() const { return specularCB->isChecked(); }

mrv::Color GraphSplattingInteractorConfigWidget::getSpecularColor() const { return getButtonColor(specularButton); }

float GraphSplattingInteractorConfigWidget::getSpecularExponent() const {
  return static_cast<float>(specularExponentSP->value());
}

std::string GraphSplattingInteractorConfigWidget::getNormalMapFilterName() const {
  return normalMapFilterCB->currentText().toUtf8().toStdString();
}

bool GraphSplattingInteractorConfigWidget::keepOriginalGraphImageInBackground() const {
  return keepGraphImageCB->isChecked();
}

float GraphSplattingInteractorConfigWidget::getBumpmappingScaleFactor() const {
  return static_cast<float>(scaleFactorSP->value());
}

bool GraphSplattingInteractorConfigWidget::edgeSplattingRestriction() const {
  return edgeSplattingRestrictionCB->isChecked();
}

bool GraphSplattingInteractorConfigWidget::useGraphColorsForDiffuseMap() const { return graphColorsRB->isChecked(); }

bool GraphSplattingInteractorConfigWidget::useMeanGraphColorsForDiffuseMap() const {
  return meanGraphColorsRB->isChecked();
}

void GraphSplattingInteractorConfigWidget::configureColorScale() {
  mrv::ColorScaleConfigDialog dialog(colorScale, this);
  if (dialog.exec() == QDialog::Accepted) {
    colorScale = dialog.getColorScale();
    colorScaleWidget->update();
    emit configModified();
  }
}

void GraphSplattingInteractorConfigWidget::emitconfigModifiedSignal() { emit configModified(); }

void GraphSplattingInteractorConfigWidget::applyColorScale(const mrv::ColorScale &scale) {
  colorScale = scale;
  colorScaleWidget->update();
  emit configModified();
}

void GraphSplattingInteractorConfigWidget::applyButtonColor(QPushButton *colorButton, const mrv::Color &color) {
  if (colorButton != ambientButton && colorButton != diffuseButton && colorButton != specularButton) return;
  setButtonBackgroundColor(colorButton, color);
  emit configModified();
}

void GraphSplattingInteractorConfigWidget::pressAmbientColorButton() { changeButtonBackgroundColor(ambientButton); }

void GraphSplattingInteractorConfigWidget::pressDiffuseColorButton() { changeButtonBackgroundColor(diffuseButton); }

void GraphSplattingInteractorConfigWidget::pressSpecularColorButton() {
  changeButtonBackgroundColor(specularButton);
}

void GraphSplattingInteractorConfigWidget::setButtonBackgroundColor(QPushButton *button, const mrv::Color &color) {
  button->setStyleSheet(QString("QPushButton { background-color: ") + "rgba(" + QString::number(color.getR()) + "," +
                        QString::number(color.getG()) + "," + QString::number(color.getB()) + "," +
                        QString::number(color.getA()) + ")" + "}");
}

mrv::Color GraphSplattingInteractorConfigWidget::getButtonColor(QPushButton *button) const {
  // Parses exactly the form written by setButtonBackgroundColor: the numbers between "rgba("
  // and the closing ")}".
  const QString styleSheet = button->styleSheet();
  const int start = styleSheet.indexOf("rgba(") + 5;
  const QStringList parts = styleSheet.mid(start, styleSheet.length() - start - 2).split(",", Qt::KeepEmptyParts);
  mrv::Color color;
  for (unsigned int i = 0; i < 4; ++i)
    color[i] = static_cast<unsigned char>(i < static_cast<unsigned int>(parts.size()) ? parts[i].toInt(nullptr, 10) : 0);
  return color;
}

void GraphSplattingInteractorConfigWidget::changeButtonBackgroundColor(QPushButton *button) {
  // Once the style sheet is polished in, the palette's button colour is the swatch colour.
  const QColor initial = button->palette().color(QPalette::Button);
  const QColor chosen = QColorDialog::getColor(initial, this, QString(), QColorDialog::ColorDialogOptions());
  if (chosen.isValid())
    setButtonBackgroundColor(button, mrv::Color(static_cast<unsigned char>(chosen.red()),
                                                static_cast<unsigned char>(chosen.green()),
                                                static_cast<unsigned char>(chosen.blue()),
                                                static_cast<unsigned char>(chosen.alpha())));
  // Announced even when cancelled; the renderer just redraws with unchanged settings.
  emit configModified();
}
