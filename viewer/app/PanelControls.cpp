#include "app/PanelControls.h"
#include "app/CommandLine.h"

#include "GraphSplattingInteractorConfigWidget.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

#include <cmath>

namespace splat {

namespace {

QString quoted(const QString &s) { return QStringLiteral("'") + s + QStringLiteral("'"); }

bool isColorButton(const QWidget *w) {
  auto *button = qobject_cast<const QPushButton *>(w);
  return button && !button->isCheckable() && button->styleSheet().contains(QLatin1String("rgba("));
}

bool isSettable(const QWidget *w) {
  if (w->objectName().isEmpty()) return false;
  if (auto *box = qobject_cast<const QGroupBox *>(w)) return box->isCheckable();
  return qobject_cast<const QSpinBox *>(w) || qobject_cast<const QDoubleSpinBox *>(w) ||
         qobject_cast<const QComboBox *>(w) || qobject_cast<const QCheckBox *>(w) ||
         qobject_cast<const QRadioButton *>(w) || isColorButton(w);
}

// 0 or 1; anything else is refused rather than read as true.
bool parseFlag(const QString &value, bool &out) {
  const QString v = value.trimmed();
  if (v == QLatin1String("0")) out = false;
  else if (v == QLatin1String("1")) out = true;
  else return false;
  return true;
}

// The buttons a radio button is exclusive with, itself included.
QList<QAbstractButton *> exclusiveGroup(QRadioButton *radio) {
  if (radio->group()) return radio->group()->buttons();
  QList<QAbstractButton *> group;
  if (!radio->autoExclusive() || !radio->parentWidget()) return {radio};
  for (QRadioButton *r : radio->parentWidget()->findChildren<QRadioButton *>(QString(), Qt::FindDirectChildrenOnly))
    if (r->autoExclusive()) group.push_back(r);
  return group;
}

// What a user's click does: toggle (or check, for an exclusive radio button) and emit clicked().
// click() does nothing on a disabled button, which a command line may still set.
void userClick(QAbstractButton *button, bool checked) {
  if (button->isEnabled()) {
    button->click();
    return;
  }
  button->setChecked(checked);
  Q_EMIT button->clicked(checked);
}

QString rangeText(double lo, double hi) { return QStringLiteral("%1 to %2").arg(lo, 0, 'g', 12).arg(hi, 0, 'g', 12); }

QJsonArray colorJson(const mrv::Color &c) { return QJsonArray{c.getR(), c.getG(), c.getB(), c.getA()}; }

} // namespace

QStringList settablePanelControls(QWidget *panel) {
  QStringList names;
  if (!panel) return names;
  for (QWidget *w : panel->findChildren<QWidget *>())
    if (isSettable(w)) names.push_back(w->objectName());
  names.sort();
  return names;
}

QString setPanelControl(QWidget *panel, const QString &name, const QString &value) {
  const QString what = QStringLiteral("--set %1=%2: ").arg(name, value);
  if (!panel) return what + QStringLiteral("the selected interactor has no settings panel");
  QWidget *w = panel->findChild<QWidget *>(name);
  if (!w || !isSettable(w)) {
    return what + (w ? QStringLiteral("%1 is not a control that can be set").arg(quoted(name))
                     : QStringLiteral("no control named %1").arg(quoted(name))) +
           QStringLiteral("; controls: ") + settablePanelControls(panel).join(QStringLiteral(", "));
  }

  if (auto *spin = qobject_cast<QSpinBox *>(w)) {
    bool ok = false;
    const long long v = value.trimmed().toLongLong(&ok);
    if (!ok) return what + QStringLiteral("expected a whole number");
    if (v < spin->minimum() || v > spin->maximum())
      return what + QStringLiteral("out of range %1").arg(rangeText(spin->minimum(), spin->maximum()));
    spin->setValue(int(v));
    return {};
  }
  if (auto *spin = qobject_cast<QDoubleSpinBox *>(w)) {
    bool ok = false;
    const double v = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return what + QStringLiteral("expected a number");
    if (v < spin->minimum() || v > spin->maximum())
      return what + QStringLiteral("out of range %1").arg(rangeText(spin->minimum(), spin->maximum()));
    spin->setValue(v);
    return {};
  }
  if (auto *combo = qobject_cast<QComboBox *>(w)) {
    int index = combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
      bool ok = false;
      const int i = value.trimmed().toInt(&ok);
      if (ok && i >= 0 && i < combo->count()) index = i;
    }
    if (index < 0) {
      QStringList items;
      for (int i = 0; i < combo->count(); ++i) items.push_back(quoted(combo->itemText(i)));
      return what + QStringLiteral("no such item; items: %1 (or an index from 0 to %2)")
                        .arg(items.join(QStringLiteral(", ")))
                        .arg(combo->count() - 1);
    }
    combo->setCurrentIndex(index);
    return {};
  }
  if (auto *radio = qobject_cast<QRadioButton *>(w)) {
    bool on = false;
    if (!parseFlag(value, on)) return what + QStringLiteral("expected 0 or 1");
    const QList<QAbstractButton *> group = exclusiveGroup(radio);
    if (group.size() < 2 || (!radio->autoExclusive() && !radio->group())) {
      if (radio->isChecked() != on) userClick(radio, on);
      return {};
    }
    if (on) {
      // Clicking a checked radio button still emits clicked(), and the panel announces it.
      userClick(radio, true);
    } else if (radio->isChecked()) {
      // A click never unchecks an exclusive radio button; the user picks another one instead.
      QStringList others;
      for (QAbstractButton *b : group)
        if (b != radio) others.push_back(b->objectName() + QStringLiteral("=1"));
      return what + QStringLiteral("would leave its group with no button checked; set %1 instead")
                        .arg(others.join(QStringLiteral(" or ")));
    }
    return {};
  }
  if (auto *check = qobject_cast<QCheckBox *>(w)) {
    bool on = false;
    if (!parseFlag(value, on)) return what + QStringLiteral("expected 0 or 1");
    if (check->isChecked() != on) userClick(check, on);
    return {};
  }
  if (auto *box = qobject_cast<QGroupBox *>(w)) {
    bool on = false;
    if (!parseFlag(value, on)) return what + QStringLiteral("expected 0 or 1");
    if (box->isChecked() != on) {
      // A click on the title's check box toggles the state, then emits clicked(checked).
      box->setChecked(on);
      Q_EMIT box->clicked(on);
    }
    return {};
  }
  if (auto *button = qobject_cast<QPushButton *>(w)) {
    const std::optional<mrv::Color> c = parseRgbList(value);
    if (!c) return what + QStringLiteral("expected R,G,B,A with each value from 0 to 255");
    // A user's pick in the colour dialog (which cannot be driven headless): the panel stores
    // the colour in the swatch's style sheet and announces the change.
    if (auto *splatting = qobject_cast<GraphSplattingInteractorConfigWidget *>(panel)) {
      splatting->applyButtonColor(button, *c);
      return {};
    }
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: rgba(%1,%2,%3,%4)}")
                              .arg(c->getR())
                              .arg(c->getG())
                              .arg(c->getB())
                              .arg(c->getA()));
    if (!QMetaObject::invokeMethod(panel, "configModified"))
      return what + QStringLiteral("the panel has no configModified() signal to announce the colour");
    return {};
  }
  return what + QStringLiteral("%1 is not a control that can be set").arg(quoted(name));
}

namespace {

// A control's value in the form setPanelControl takes; empty when there is nothing to set (a radio
// button that is off: its checked sibling carries the group's value).
QString controlValue(QWidget *w) {
  if (auto *spin = qobject_cast<QSpinBox *>(w)) return QString::number(spin->value());
  if (auto *spin = qobject_cast<QDoubleSpinBox *>(w)) return QString::number(spin->value(), 'g', 17);
  if (auto *combo = qobject_cast<QComboBox *>(w)) return QString::number(combo->currentIndex());
  if (auto *radio = qobject_cast<QRadioButton *>(w)) return radio->isChecked() ? QStringLiteral("1") : QString();
  if (auto *check = qobject_cast<QCheckBox *>(w)) return check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  if (auto *box = qobject_cast<QGroupBox *>(w)) return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  if (auto *button = qobject_cast<QPushButton *>(w)) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("rgba\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\)"))
            .match(button->styleSheet());
    if (m.hasMatch()) return QStringList{m.captured(1), m.captured(2), m.captured(3), m.captured(4)}.join(',');
  }
  return {};
}

} // namespace

PanelSnapshot snapshotPanel(QWidget *panel) {
  PanelSnapshot snapshot;
  if (!panel) return snapshot;
  for (const QString &name : settablePanelControls(panel))
    if (QString value = controlValue(panel->findChild<QWidget *>(name)); !value.isEmpty())
      snapshot.controls.emplace_back(name, value);
  if (auto *p = qobject_cast<GraphSplattingInteractorConfigWidget *>(panel)) snapshot.colorScale = p->getColorScale();
  return snapshot;
}

QString restorePanel(QWidget *panel, const PanelSnapshot &snapshot) {
  if (!panel) return snapshot.empty() ? QString() : QStringLiteral("no panel to give the settings to");
  for (const auto &[name, value] : snapshot.controls) {
    QWidget *target = panel->findChild<QWidget *>(name);
    if (!target) return QStringLiteral("the panel has no control named %1").arg(quoted(name));
    // A radio button that is already on would announce a click all the same.
    if (auto *radio = qobject_cast<QRadioButton *>(target); radio && radio->isChecked()) continue;
    if (qobject_cast<QPushButton *>(target) && controlValue(target) == value) continue;
    if (QString e = setPanelControl(panel, name, value); !e.isEmpty()) return e;
  }
  auto *p = qobject_cast<GraphSplattingInteractorConfigWidget *>(panel);
  if (p && snapshot.colorScale && !(p->getColorScale() == *snapshot.colorScale)) p->applyColorScale(*snapshot.colorScale);
  return {};
}

QString setPanelColorScale(QWidget *panel, const std::vector<mrv::Color> &colors, bool gradient) {
  auto *p = qobject_cast<GraphSplattingInteractorConfigWidget *>(panel);
  if (!p) return QStringLiteral("--colors/--blocks: the selected interactor has no colour scale");
  mrv::ColorScale scale = p->getColorScale();
  if (!colors.empty()) scale.setColorScale(colors, gradient);
  else scale.setGradient(gradient);
  // What accepting the colour scale dialog does.
  p->applyColorScale(scale);
  return {};
}

QJsonObject panelSettings(QWidget *panel) {
  auto *p = qobject_cast<GraphSplattingInteractorConfigWidget *>(panel);
  if (!p) return {};
  QJsonArray colors;
  for (const auto &stop : p->getColorScale().getColorMap()) colors.push_back(colorJson(stop.second));
  QJsonObject s;
  s["getColorScale"] = QJsonObject{{"colors", colors}, {"gradient", p->getColorScale().isGradient()}};
  s["gradientColorScale"] = p->gradientColorScale();
  s["getMappingType"] = int(p->getMappingType());
  s["splattingEnabled"] = p->splattingEnabled();
  s["getSplattingRadius"] = p->getSplattingRadius();
  s["getSplattingSigma"] = double(p->getSplattingSigma());
  s["edgeSplatting"] = p->edgeSplatting();
  s["adjustSplattingToZoom"] = p->adjustSplattingToZoom();
  s["bumpmapSplatting"] = p->bumpmapSplatting();
  s["getAmbientColor"] = colorJson(p->getAmbientColor());
  s["getDiffuseColor"] = colorJson(p->getDiffuseColor());
  s["useSpecular"] = p->useSpecular();
  s["getSpecularColor"] = colorJson(p->getSpecularColor());
  s["getSpecularExponent"] = double(p->getSpecularExponent());
  s["getNormalMapFilterName"] = QString::fromStdString(p->getNormalMapFilterName());
  s["keepOriginalGraphImageInBackground"] = p->keepOriginalGraphImageInBackground();
  s["getBumpmappingScaleFactor"] = double(p->getBumpmappingScaleFactor());
  s["edgeSplattingRestriction"] = p->edgeSplattingRestriction();
  s["useGraphColorsForDiffuseMap"] = p->useGraphColorsForDiffuseMap();
  s["useMeanGraphColorsForDiffuseMap"] = p->useMeanGraphColorsForDiffuseMap();
  return s;
}

} // namespace splat
