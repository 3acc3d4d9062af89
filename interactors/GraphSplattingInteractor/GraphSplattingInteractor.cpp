// The interactor plug-ins and their registration at library load.
#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorComponent.h"
#include "GraphSplattingInteractorConfigWidget.h"

#include "mrv/MouseNKeysNavigator.h"
#include "mrv/PluginLister.h"
#include "mrv/Warning.h"

#include <QAction>
#include <QIcon>

namespace mrv {

// The panel pointer stays null until construct() runs, so configurationWidget() returns null
// before then.
GraphSplattingInteractor::GraphSplattingInteractor(const PluginContext *)
    : GLInteractorComposite(QIcon(":/i_graph_splatting.png"), "Graph Splatting"), configWidget(nullptr) {}

GraphSplattingInteractor::~GraphSplattingInteractor() {
  // The base deletes the components after this body: stop the view from drawing through them
  // while the panel they read from is gone.
  uninstall();
  // The panel was created without a parent and is deleted here; if construct() never ran, the
  // pointer is null and the delete does nothing.
  delete configWidget;
}

bool GraphSplattingInteractor::isCompatible(const std::string &viewName) const {
  return viewName == "Node Link Diagram view";
}

QWidget *GraphSplattingInteractor::configurationWidget() const { return configWidget; }

// The panel has to exist before the splatting component, which is handed its pointer.
void GraphSplattingInteractor::construct() {
  configWidget = new GraphSplattingInteractorConfigWidget(nullptr);
  push_back(new MouseNKeysNavigator());
  push_back(new GraphSplattingInteractorComponent(configWidget));
}

ScatterPlotSplatting::ScatterPlotSplatting(const PluginContext *) : _component(nullptr) {}

// Deletes the member directly rather than through getComponent(), which could create an interactor
// only to destroy it.
ScatterPlotSplatting::~ScatterPlotSplatting() { delete _component; }

// Finds or creates the wrapped interactor on first use and keeps it for later calls; this object
// owns it. A failed lookup leaves _component null, so the next call searches again, and each
// forwarding method must handle a null result.
Interactor *ScatterPlotSplatting::getComponent() const {
  if (_component) return _component;
  const std::string requested = "GraphSplattingInteractor";
  PluginLister *lister = PluginLister::instance();
  const auto &plugins = lister->plugins();
  auto it = plugins.find(requested);
  Interactor *result = nullptr;
  if (it != plugins.end() && dynamic_cast<Interactor *>(it->second.info)) {
    const std::string actual = it->second.info->name();
    // A differing name only causes a warning: the plugin found under the requested key is still
    // used.
    if (requested != actual)
      warning() << "Warning: '" << requested << "' is a deprecated plugin name. Use '" << actual << "' instead."
                << std::endl;
    Plugin *created = it->second.factory->createPluginObject(nullptr);
    result = dynamic_cast<Interactor *>(created);
    // A failed cast leaves created as the only pointer to the new object, so it is freed here.
    if (!result) delete created;
  }
  _component = result;
  return _component;
}

// Answered here without forwarding, because the wrapped interactor accepts only the node link view
// and would refuse this one.
bool ScatterPlotSplatting::isCompatible(const std::string &viewName) const { return viewName == "Scatter Plot 2D view"; }

QWidget *ScatterPlotSplatting::configurationWidget() const {
  Interactor *c = getComponent();
  return c ? c->configurationWidget() : nullptr;
}

unsigned int ScatterPlotSplatting::priority() const {
  Interactor *c = getComponent();
  return c ? c->priority() : 0;
}

QAction *ScatterPlotSplatting::action() const {
  Interactor *c = getComponent();
  return c ? c->action() : nullptr;
}

View *ScatterPlotSplatting::view() const {
  Interactor *c = getComponent();
  return c ? c->view() : nullptr;
}

QCursor ScatterPlotSplatting::cursor() const {
  Interactor *c = getComponent();
  return c ? c->cursor() : QCursor();
}

// Builds the wrapped interactor's panel and components; until this has run, configurationWidget()
// returns null even when the lookup succeeds.
void ScatterPlotSplatting::construct() {
  if (Interactor *c = getComponent()) c->construct();
}

void ScatterPlotSplatting::setView(View *view) {
  if (Interactor *c = getComponent()) c->setView(view);
}

void ScatterPlotSplatting::install(QObject *target) {
  if (Interactor *c = getComponent()) c->install(target);
}

void ScatterPlotSplatting::uninstall() {
  if (Interactor *c = getComponent()) c->uninstall();
}

void ScatterPlotSplatting::undoIsDone() {
  if (Interactor *c = getComponent()) c->undoIsDone();
}

std::string ScatterPlotSplatting::group() const {
  Interactor *c = getComponent();
  return c ? c->group() : std::string();
}

// Registering in the constructor means that defining one static instance is enough to make the
// plugin known.
GraphSplattingInteractorFactory::GraphSplattingInteractorFactory() { PluginLister::registerPlugin(this); }

Plugin *GraphSplattingInteractorFactory::createPluginObject(PluginContext *context) {
  return new GraphSplattingInteractor(context);
}

ScatterPlotSplattingFactory::ScatterPlotSplattingFactory() { PluginLister::registerPlugin(this); }

// The wrapper ignores its context, so null is passed; its constructor looks nothing up, leaving
// that to the first getComponent() call.
Plugin *ScatterPlotSplattingFactory::createPluginObject(PluginContext *) { return new ScatterPlotSplatting(nullptr); }

// Constructed in this order when the library loads: the wrapper's lookup always finds the
// interactor registered.
static GraphSplattingInteractorFactory GraphSplattingInteractorFactoryInitializer;
static ScatterPlotSplattingFactory ScatterPlotSplattingFactoryInitializer;

} // namespace mrv
