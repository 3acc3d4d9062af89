#include "mrv/MouseNKeysNavigator.h"
#include "mrv/GlMainWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace mrv {

bool MouseNKeysNavigator::eventFilter(QObject *watched, QEvent *event) {
  auto *w = qobject_cast<GlMainWidget *>(watched);
  if (!w) return false;
  Camera &camera = w->getScene()->getLayer("Main")->getCamera();
  const double dpr = w->devicePixelRatioF();

  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() != Qt::LeftButton) return false;
    dragging_ = true;
    last_ = me->pos();
    return true;
  }
  case QEvent::MouseMove: {
    auto *me = static_cast<QMouseEvent *>(event);
    if (!dragging_ || !(me->buttons() & Qt::LeftButton)) return false;
    const QPoint d = me->pos() - last_;
    last_ = me->pos();
    camera.translatePixels(float(d.x() * dpr), float(-d.y() * dpr));
    w->navigated();
    return true;
  }
  case QEvent::MouseButtonRelease:
    if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) return false;
    dragging_ = false;
    return true;
  case QEvent::Wheel: {
    auto *we = static_cast<QWheelEvent *>(event);
    const double steps = we->angleDelta().y() / 120.0;
    if (steps == 0) return false;
    const QPointF p = we->position();
    camera.zoomAt(std::pow(1.15, steps), float(p.x() * dpr), float(w->heightInPixels() - p.y() * dpr));
    w->navigated();
    return true;
  }
  case QEvent::KeyPress: {
    auto *ke = static_cast<QKeyEvent *>(event);
    const float step = 40.f * float(dpr);
    const float cx = w->widthInPixels() / 2.f, cy = w->heightInPixels() / 2.f;
    switch (ke->key()) {
    case Qt::Key_Left: camera.translatePixels(step, 0); break;
    case Qt::Key_Right: camera.translatePixels(-step, 0); break;
    case Qt::Key_Up: camera.translatePixels(0, -step); break;
    case Qt::Key_Down: camera.translatePixels(0, step); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: camera.zoomAt(1.25, cx, cy); break;
    case Qt::Key_Minus: camera.zoomAt(0.8, cx, cy); break;
    case Qt::Key_Home: w->getScene()->centerScene(); break;
    default: return false;
    }
    w->navigated();
    return true;
  }
  default:
    return false;
  }
}

} // namespace mrv
