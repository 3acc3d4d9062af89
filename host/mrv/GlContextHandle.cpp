/*
 * Wraps a QGLContext's native context in a QPointer.
 */
#include "mrv/GlContextHandle.h"

#include <QGLContext>
#include <QOpenGLContext>

namespace mrv {

QPointer<QObject> glContextHandle(const QGLContext *context) {
  // Converting to QObject needs QOpenGLContext's full definition, hence its include.
  return context ? QPointer<QObject>(context->contextHandle()) : QPointer<QObject>();
}

} // namespace mrv
