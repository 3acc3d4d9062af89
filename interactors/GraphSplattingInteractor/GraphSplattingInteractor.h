// The two interactor plug-ins of the library: the splatting interactor of the node-link view
// and its thin wrapper for the 2D scatter plot view, with their factories.
#pragma once

#include "mrv/Interactor.h"
#include "mrv/Plugin.h"

#include <string>

class GraphSplattingInteractorConfigWidget;

namespace mrv {

class GraphSplattingInteractor : public GLInteractorComposite {
  Q_OBJECT
public:
  explicit GraphSplattingInteractor(const PluginContext *context);
  ~GraphSplattingInteractor() override;

  bool isCompatible(const std::string &viewName) const override;
  QWidget *configurationWidget() const override;
  unsigned int priority() const override { return 0; }
  // Creates the panel, then appends the navigator and the splatting component, in that order.
  void construct() override;

  std::string name() const override { return "GraphSplattingInteractor"; }
  std::string author() const override { return "Morvane Team"; }
  std::string date() const override { return "21/10/2009"; }
  std::string info() const override { return "Graph Splatting"; }
  std::string release() const override { return "1.1"; }
  std::string morvaneRelease() const override { return "5.2.0"; }
  std::string group() const override { return "Visualization"; }

private:
  GraphSplattingInteractorConfigWidget *configWidget;
};

// Forwards every interactor operation to a GraphSplattingInteractor obtained from the
// plug-in registry on first use; only its identity is its own.
class ScatterPlotSplatting : public Interactor {
  Q_OBJECT
public:
  explicit ScatterPlotSplatting(const PluginContext *context);
  // Deletes the delegate it created, with its panel, components and GL resources.
  ~ScatterPlotSplatting() override;

  bool isCompatible(const std::string &viewName) const override;
  QWidget *configurationWidget() const override;
  unsigned int priority() const override;
  QAction *action() const override;
  View *view() const override;
  QCursor cursor() const override;
  void construct() override;
  void setView(View *view) override;
  void install(QObject *target) override;
  void uninstall() override;
  void undoIsDone() override;

  std::string name() const override { return "ScatterPlotSplatting"; }
  std::string author() const override { return "Morvane Team"; }
  std::string date() const override { return "02/04/09"; }
  std::string info() const override { return "Scatter Plot splatting"; }
  std::string release() const override { return "1.1"; }
  std::string morvaneRelease() const override { return "5.2.0"; }
  std::string group() const override;

  // The delegate, looked up and created on the first call; nullptr when no usable
  // "GraphSplattingInteractor" is registered (the next call looks again).
  Interactor *getComponent() const;

private:
  mutable Interactor *_component;
};

class GraphSplattingInteractorFactory : public FactoryInterface {
public:
  GraphSplattingInteractorFactory();
  Plugin *createPluginObject(PluginContext *context) override;
};

class ScatterPlotSplattingFactory : public FactoryInterface {
public:
  ScatterPlotSplattingFactory();
  Plugin *createPluginObject(PluginContext *context) override;
};

} // namespace mrv
