#include "mrv/Interactor.h"
#include "mrv/GlMainWidget.h"

#include <QAction>

namespace mrv {

InteractorComposite::InteractorComposite(const QIcon &icon, const QString &text)
    : action_(new QAction(icon, text, this)) {}

InteractorComposite::~InteractorComposite() {
  if (target_) uninstall();
  for (InteractorComponent *c : components_) delete c;
}

void InteractorComposite::setView(View *view) {
  view_ = view;
  for (InteractorComponent *c : components_) c->setView(view);
}

void InteractorComposite::install(QObject *target) {
  if (target_) uninstall();
  target_ = target;
  if (!target) return;
  // Qt calls the filter installed last first: install in reverse to keep the list order.
  for (auto it = components_.rbegin(); it != components_.rend(); ++it) {
    target->installEventFilter(*it);
    (*it)->init();
  }
}

void InteractorComposite::uninstall() {
  if (target_) {
    for (InteractorComponent *c : components_) {
      target_->removeEventFilter(c);
      c->clear();
    }
  }
  target_ = nullptr;
}

void InteractorComposite::push_back(InteractorComponent *component) {
  components_.push_back(component);
  if (view_) component->setView(view_);
}

GLInteractorComposite::GLInteractorComposite(const QIcon &icon, const QString &text)
    : InteractorComposite(icon, text) {}

GLInteractorComposite::~GLInteractorComposite() {
  if (auto *w = qobject_cast<GlMainWidget *>(target())) w->setActiveInteractor(nullptr, this);
}

void GLInteractorComposite::install(QObject *target) {
  InteractorComposite::install(target);
  if (auto *w = qobject_cast<GlMainWidget *>(target)) w->setActiveInteractor(this);
}

void GLInteractorComposite::uninstall() {
  if (auto *w = qobject_cast<GlMainWidget *>(target())) w->setActiveInteractor(nullptr, this);
  InteractorComposite::uninstall();
}

bool GLInteractorComposite::compute(GlMainWidget *widget) {
  bool any = false;
  for (InteractorComponent *c : components())
    if (auto *gl = qobject_cast<GLInteractorComponent *>(c)) any = gl->compute(widget) || any;
  return any;
}

bool GLInteractorComposite::draw(GlMainWidget *widget) {
  bool any = false;
  for (InteractorComponent *c : components())
    if (auto *gl = qobject_cast<GLInteractorComponent *>(c)) any = gl->draw(widget) || any;
  return any;
}

bool GLInteractorComposite::coversWholeView(GlMainWidget *widget) const {
  for (InteractorComponent *c : components())
    if (auto *gl = qobject_cast<GLInteractorComponent *>(c); gl && gl->coversWholeView(widget)) return true;
  return false;
}

} // namespace mrv
