#include "mrv/View.h"
#include "mrv/Interactor.h"

#include <QWidget>

namespace mrv {

View::~View() {
  if (interactor_) {
    interactor_->uninstall();
    interactor_->setView(nullptr);
  }
}

void View::setInteractor(Interactor *interactor) {
  if (interactor_ == interactor) return;
  if (interactor_) {
    interactor_->uninstall();
    interactor_->setView(nullptr);
  }
  interactor_ = interactor;
  if (interactor) {
    interactor->setView(this);
    interactor->install(widget());
  }
  draw();
}

} // namespace mrv
