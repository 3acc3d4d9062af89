// Interactors: plug-ins that handle a view's events and may draw over it, built from components.
#pragma once

#include "mrv/Plugin.h"

#include <QCursor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <list>
#include <string>

class QAction;
class QWidget;

namespace mrv {

class View;
class GlMainWidget;

class Interactor : public QObject, public Plugin {
  Q_OBJECT
public:
  Interactor() = default;
  ~Interactor() override = default;

  virtual bool isCompatible(const std::string &viewName) const = 0;
  virtual QWidget *configurationWidget() const { return nullptr; }
  virtual unsigned int priority() const { return 0; }
  virtual QAction *action() const { return nullptr; }
  virtual View *view() const { return nullptr; }
  virtual QCursor cursor() const { return QCursor(); }
  // Called once by the host after creation, before the view is set.
  virtual void construct() {}
  virtual void setView(View *) {}
  // Starts handling the events of target (the view's widget).
  virtual void install(QObject *target) { (void)target; }
  virtual void uninstall() {}
  virtual void undoIsDone() {}

  std::string category() const override { return "Interactor"; }
  std::string icon() const override { return ":/mrv/interactor.png"; }
};

class InteractorComponent : public QObject {
  Q_OBJECT
public:
  InteractorComponent() = default;
  ~InteractorComponent() override = default;

  virtual void init() {}
  virtual void clear() {}
  virtual void viewChanged(View *view) { (void)view; }

  void setView(View *view) {
    view_ = view;
    viewChanged(view);
  }
  View *view() const { return view_; }

  bool eventFilter(QObject *, QEvent *) override { return false; }

private:
  View *view_ = nullptr;
};

class GLInteractorComponent : public InteractorComponent {
  Q_OBJECT
public:
  // Called on every repaint of the view's GL widget, after the scene: compute, then draw.
  virtual bool compute(GlMainWidget *) { return false; }
  virtual bool draw(GlMainWidget *) { return false; }
  // True when the next draw paints every pixel of the widget whatever the scene put there (colour,
  // depth and stencil), so that the widget may leave the scene undrawn.
  virtual bool coversWholeView(GlMainWidget *) const { return false; }
};

class InteractorComposite : public Interactor {
  Q_OBJECT
public:
  InteractorComposite(const QIcon &icon, const QString &text);
  ~InteractorComposite() override;

  QAction *action() const override { return action_; }
  View *view() const override { return view_; }
  void setView(View *view) override;
  void install(QObject *target) override;
  void uninstall() override;

  // Takes ownership; components receive events in the order they were added.
  void push_back(InteractorComponent *component);
  const std::list<InteractorComponent *> &components() const { return components_; }

protected:
  QObject *target() const { return target_; }

private:
  QAction *action_ = nullptr;
  View *view_ = nullptr;
  QPointer<QObject> target_;
  std::list<InteractorComponent *> components_;
};

class GLInteractorComposite : public InteractorComposite {
  Q_OBJECT
public:
  GLInteractorComposite(const QIcon &icon, const QString &text);
  ~GLInteractorComposite() override;

  void install(QObject *target) override;
  void uninstall() override;

  // Each GL component's compute, then each one's draw; true when one of them drew.
  virtual bool compute(GlMainWidget *widget);
  virtual bool draw(GlMainWidget *widget);
  // True when one of the GL components covers the whole view.
  virtual bool coversWholeView(GlMainWidget *widget) const;
};

} // namespace mrv
