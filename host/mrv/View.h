// Views: a graph shown in a widget, with the interactor the user has chosen for it.
#pragma once

#include "mrv/Interactor.h"

#include <QObject>
#include <QPointer>

#include <string>

class QWidget;

namespace mrv {

class Graph;
class GlMainWidget;

class View : public QObject {
  Q_OBJECT
public:
  View() = default;
  ~View() override;

  virtual std::string name() const = 0;
  virtual QWidget *widget() = 0;
  virtual void setGraph(Graph *graph) = 0;
  Graph *graph() const { return graph_; }

  // Redraws everything: the scene, then the interactor.
  virtual void draw() = 0;
  // Called by the view's widget at the end of every frame, over what the interactor drew: for
  // what must stay readable whatever the interactor does (a plot's axes).
  virtual void drawOverlay() {}

  // Uninstalls the current interactor and installs this one (not owned; nullptr for none).
  void setInteractor(Interactor *interactor);
  Interactor *interactor() const { return interactor_; }

Q_SIGNALS:
  void graphSet();

protected:
  Graph *graph_ = nullptr;

private:
  QPointer<Interactor> interactor_;
};

} // namespace mrv
