#ifndef MRV_GLCONTEXTHANDLE_H
#define MRV_GLCONTEXTHANDLE_H

#include <QObject>
#include <QPointer>

class QGLContext;

namespace mrv {

// A guarded pointer to the native context behind a QGLContext: it turns null once that context
// is destroyed, which a raw QGLContext pointer cannot tell. Kept apart from GL headers because
// the native context's header clashes with GLEW's.
QPointer<QObject> glContextHandle(const QGLContext *context);

} // namespace mrv

#endif
