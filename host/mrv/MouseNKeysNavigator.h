// The host's navigation: drag to pan, wheel to zoom about the cursor, keys to pan and zoom.
#pragma once

#include "mrv/Interactor.h"

#include <QPoint>

namespace mrv {

class MouseNKeysNavigator : public InteractorComponent {
  Q_OBJECT
public:
  MouseNKeysNavigator() = default;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QPoint last_;
  bool dragging_ = false;
};

} // namespace mrv
