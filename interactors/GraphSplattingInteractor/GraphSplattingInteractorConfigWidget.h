// Settings panel of the graph splatting interactor. The controls are the only store of the
// settings: every accessor reads its control when called, so the renderer sees what the panel
// shows, and every user change is announced by configModified().
#pragma once

#include "ui_GraphSplattingInteractorConfigWidget.h"

#include "mrv/Color.h"
#include "mrv/ColorScale.h"

#include <QWidget>

#include <string>

class QPushButton;

enum MappingType : unsigned int { LOGARITHMIC = 0, LINEAR = 1 };

// Items of the normal-map filter combo box, in index order; the renderer compares
// getNormalMapFilterName() with these.
extern const std::string SOBEL_3X3;
extern const std::string SOBEL_5X5;
extern const std::string PREWITT_3X3;
extern const std::string PREWITT_5X5;
extern const std::string FILTER_9X9;

class GraphSplattingInteractorConfigWidget : public QWidget,
                                             public Ui::GraphSplattingInteractorConfigWidgetData {
  Q_OBJECT

public:
  explicit GraphSplattingInteractorConfigWidget(QWidget *parent = nullptr);
  GraphSplattingInteractorConfigWidget(const GraphSplattingInteractorConfigWidget &) = delete;
  GraphSplattingInteractorConfigWidget &operator=(const GraphSplattingInteractorConfigWidget &) = delete;

  const mrv::ColorScale &getColorScale() const;
  bool gradientColorScale();
  MappingType getMappingType() const;
  bool splattingEnabled() const;
  int getSplattingRadius() const;
  float getSplattingSigma() const;
  bool edgeSplatting() const;
  bool adjustSplattingToZoom() const;
  bool bumpmapSplatting() const;
  mrv::Color getAmbientColor() const;
  mrv::Color getDiffuseColor() const;
  bool useSpecular() const;
  mrv::Color getSpecularColor() const;
  float getSpecularExponent() const;
  std::string getNormalMapFilterName() const;
  bool keepOriginalGraphImageInBackground() const;
  float getBumpmappingScaleFactor() const;
  bool edgeSplattingRestriction() const;
  bool useGraphColorsForDiffuseMap() const;
  bool useMeanGraphColorsForDiffuseMap() const;

  // For tools and scripts: set what a user sets through the dialogs, and announce it as the
  // dialogs' OK does. colorButton is ambientButton, diffuseButton or specularButton.
  void applyColorScale(const mrv::ColorScale &scale);
  void applyButtonColor(QPushButton *colorButton, const mrv::Color &color);

signals:
  void configModified();

private slots:
  void configureColorScale();
  void emitconfigModifiedSignal();
  void pressAmbientColorButton();
  void pressDiffuseColorButton();
  void pressSpecularColorButton();

private:
  // Lets the unit tests drive the colour-button helpers directly.
  friend class ConfigWidgetButtonAccess;

  // The colour of a colour button is kept only in its style sheet, which is also the swatch.
  void setButtonBackgroundColor(QPushButton *button, const mrv::Color &color);
  mrv::Color getButtonColor(QPushButton *button) const;
  void changeButtonBackgroundColor(QPushButton *button);

  mrv::ColorScale colorScale;
};
