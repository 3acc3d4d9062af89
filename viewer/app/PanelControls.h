// Drives an interactor's settings panel from outside, as a user would, and reads its settings
// back. Controls are found by object name, so any panel built from named Qt controls works.
#pragma once

#include "mrv/Color.h"
#include "mrv/ColorScale.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace splat {

// Sets the control named `name` inside `panel` to `value` the way a user's edit does, so that
// the panel announces the change through its usual signals. Spin boxes take a number within
// their range, combo boxes an item text or index, check boxes, checkable group boxes and radio
// buttons 0 or 1, colour buttons (push buttons whose style sheet holds an rgba() swatch)
// R,G,B[,A]. Returns an error message, or an empty string on success.
QString setPanelControl(QWidget *panel, const QString &name, const QString &value);

// Object names of the controls setPanelControl accepts, sorted.
QStringList settablePanelControls(QWidget *panel);

// Replaces the splatting panel's colour scale; with no colours, keeps its colours and only sets
// the gradient flag. Returns an error message, or an empty string on success.
QString setPanelColorScale(QWidget *panel, const std::vector<mrv::Color> &colors, bool gradient);

// A panel's settings, to be given to another panel of the same kind (the same control names): every
// settable control's value as setPanelControl takes it and, for the splatting panel, the colour scale.
struct PanelSnapshot {
  std::vector<std::pair<QString, QString>> controls;
  std::optional<mrv::ColorScale> colorScale;
  bool empty() const { return controls.empty() && !colorScale; }
};
PanelSnapshot snapshotPanel(QWidget *panel);
// Sets the controls whose value differs, each announced as a user's edit would be. Returns an
// error message, or an empty string on success.
QString restorePanel(QWidget *panel, const PanelSnapshot &snapshot);

// The splatting panel's settings, keyed by accessor name; empty when `panel` is not one.
QJsonObject panelSettings(QWidget *panel);

} // namespace splat
