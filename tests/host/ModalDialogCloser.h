// Acts on the next modal dialog from inside its own exec() loop: the test triggers the dialog
// synchronously, and a zero timer, run by the dialog's event loop, finds it and closes it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

class ModalDialogCloser : public QObject {
public:
  explicit ModalDialogCloser(std::function<void(QDialog *)> action) : action_(std::move(action)) { schedule(); }

  // Whether a modal dialog was found and handed to the action.
  bool handled() const { return handled_; }

private:
  void schedule() {
    QTimer::singleShot(0, this, [this] { poll(); });
  }

  void poll() {
    if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
      handled_ = true;
      action_(dialog);
      return;
    }
    // Bounded, so that a dialog that never opens cannot capture a later test's dialog.
    if (++attempts_ < 200) schedule();
  }

  std::function<void(QDialog *)> action_;
  bool handled_ = false;
  int attempts_ = 0;
};
