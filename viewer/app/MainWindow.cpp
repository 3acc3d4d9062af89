#include "app/MainWindow.h"
#include "app/Dump.h"
#include "app/GraphLoadJob.h"
#include "app/Look.h"
#include "app/PanelControls.h"

#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorComponent.h"
#include "GraphSplattingInteractorConfigWidget.h"
#include "mrv/GlElements.h"
#include "mrv/GlGraphComposite.h"
#include "mrv/GlMainView.h"
#include "mrv/GlMainWidget.h"
#include "mrv/Graph.h"
#include "mrv/Interactor.h"
#include "mrv/PluginLister.h"
#include "mrv/Property.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>
#include <cmath>
#include <cstdio>

namespace splat {

namespace {

const QStringList kGraphSuffixes{"graphml", "gml", "csv"};

bool isGraphFile(const QString &path) { return kGraphSuffixes.contains(QFileInfo(path).suffix().toLower()); }

// Column names of a CSV file's header line, lower case and unquoted.
QStringList csvHeader(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QStringList names;
  for (QString name : QString::fromUtf8(f.readLine()).split(QLatin1Char(','))) {
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')) && name.size() >= 2)
      name = name.mid(1, name.size() - 2);
    names.push_back(name.toLower());
  }
  return names;
}

QString number(float v) { return std::isfinite(v) ? QString::number(double(v), 'g', 4) : QStringLiteral("–"); }

QString hoverText(const HoverSample &h) {
  const QString at = QObject::tr("pixel %1, %2: ").arg(h.pixel.x()).arg(h.pixel.y());
  // A weighted field is in the weight's units.
  const QString unit = h.weight.isEmpty() ? QString() : QStringLiteral(" ") + h.weight;
  // The mapping leaves pixels of value 0 uncoloured: they have no place in the range.
  if (h.value == 0) return at + QObject::tr("field 0%1 (uncoloured)").arg(unit);
  const QString fraction =
      std::isfinite(h.fraction) ? QString::number(double(h.fraction), 'f', 3) : QStringLiteral("–");
  return at + QObject::tr("field %1%2, %3 of the range (%4)")
                  .arg(formatFieldValue(h.value), unit, fraction,
                       h.logarithmic ? QObject::tr("log") : QObject::tr("linear"));
}

} // namespace

DroppedGraph graphFromDroppedFiles(const QStringList &paths) {
  DroppedGraph result;
  QStringList graphs;
  for (const QString &p : paths)
    if (isGraphFile(p)) graphs.push_back(p);
  if (graphs.isEmpty()) {
    result.error = QObject::tr("None of the dropped files is a graph file (.graphml, .gml or .csv).");
    return result;
  }
  if (graphs.size() == 1) {
    result.graph = graphs.front();
    return result;
  }
  if (graphs.size() == 2 && QFileInfo(graphs[0]).suffix().toLower() == "csv" &&
      QFileInfo(graphs[1]).suffix().toLower() == "csv") {
    // The reader's edge lists have source and target columns, its node tables an id column.
    for (int i = 0; i < 2; ++i) {
      const QStringList a = csvHeader(graphs[i]), b = csvHeader(graphs[1 - i]);
      if (a.contains("source") && a.contains("target") && b.contains("id") && !b.contains("source")) {
        result.graph = graphs[i];
        result.nodes = graphs[1 - i];
        return result;
      }
    }
  }
  result.error = QObject::tr("Drop one graph file, or a CSV edge list (source,target,...) together with its node "
                             "table (id,x,y,...).");
  return result;
}

QStringList axisChoices(mrv::Graph *graph, const std::vector<std::string> &numericNodeProperties) {
  // A set: a node table may have a hundred thousand numeric columns.
  const std::unordered_set<std::string> numeric(numericNodeProperties.begin(), numericNodeProperties.end());
  QStringList choices;
  for (const std::string &c : mrv::ScatterPlot2DView::axisCandidates(graph))
    if (c == "degree" || numeric.count(c)) choices.push_back(QString::fromStdString(c));
  return choices;
}

bool isColorChannelName(const QString &name) {
  static const QRegularExpression channel(
      QStringLiteral("^(?:(?:.*[._:\\- ])?(?:r|g|b|a|red|green|blue|alpha)|colou?r.*|.*[._:\\- ]colou?r(?:[._:\\- ].*)?)$"),
      QRegularExpression::CaseInsensitiveOption);
  return channel.match(name).hasMatch();
}

std::pair<QString, QString> defaultAxes(const QStringList &choices) {
  QStringList meaningful;
  for (const QString &c : choices)
    if (c != QLatin1String("degree") && !isColorChannelName(c)) meaningful.push_back(c);
  const QString degree = QStringLiteral("degree");
  if (meaningful.size() >= 2) return {meaningful[0], meaningful[1]};
  if (meaningful.size() == 1) return {degree, meaningful[0]};
  return {degree, degree};
}

mrv::GraphSplattingInteractorComponent *splattingComponentOf(mrv::Interactor *interactor) {
  if (auto *wrapper = qobject_cast<mrv::ScatterPlotSplatting *>(interactor)) interactor = wrapper->getComponent();
  auto *composite = qobject_cast<mrv::InteractorComposite *>(interactor);
  if (!composite) return nullptr;
  for (mrv::InteractorComponent *c : composite->components())
    if (auto *s = qobject_cast<mrv::GraphSplattingInteractorComponent *>(c)) return s;
  return nullptr;
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("splat-view"));
  setAcceptDrops(true);

  viewHolder_ = new QWidget(this);
  viewLayout_ = new QVBoxLayout(viewHolder_);
  viewLayout_->setContentsMargins(0, 0, 0, 0);
  setCentralWidget(viewHolder_);

  interactorBar_ = addToolBar(tr("Interactors"));
  interactorBar_->setObjectName("interactorBar");
  interactorBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  interactorBar_->setIconSize(QSize(24, 24));
  interactorGroup_ = new QActionGroup(this);
  interactorGroup_->setExclusive(true);
  // The graph as the view draws it, with no interactor over it.
  plainAction_ = new QAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), tr("Plain drawing"), this);
  plainAction_->setObjectName("plainDrawingAction");
  plainAction_->setCheckable(true);
  plainAction_->setToolTip(tr("The node-link drawing or scatter plot without any interactor"));
  interactorGroup_->addAction(plainAction_);
  interactorBar_->addAction(plainAction_);
  connect(plainAction_, &QAction::triggered, this, [this] { selectInteractor(kNoInteractor); });

  axesBar_ = addToolBar(tr("Axes"));
  axesBar_->setObjectName("axesBar");
  axesBar_->addWidget(new QLabel(tr(" X axis: "), axesBar_));
  xAxisCombo_ = new QComboBox(axesBar_);
  xAxisCombo_->setObjectName("xAxisCombo");
  axesBar_->addWidget(xAxisCombo_);
  axesBar_->addWidget(new QLabel(tr("  Y axis: "), axesBar_));
  yAxisCombo_ = new QComboBox(axesBar_);
  yAxisCombo_->setObjectName("yAxisCombo");
  axesBar_->addWidget(yAxisCombo_);
  axesNote_ = new QLabel(axesBar_);
  axesNote_->setObjectName("axesNote");
  axesBar_->addWidget(axesNote_);
  for (QComboBox *combo : {xAxisCombo_, yAxisCombo_}) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, &MainWindow::onAxisChosen);
  }

  weightBar_ = addToolBar(tr("Weight"));
  weightBar_->setObjectName("weightBar");
  weightBar_->addWidget(new QLabel(tr(" Weight: "), weightBar_));
  weightCombo_ = new QComboBox(weightBar_);
  weightCombo_->setObjectName("weightCombo");
  weightCombo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  weightCombo_->setToolTip(tr("Sum a numeric property of the splatted edges or nodes instead of counting them"));
  weightBar_->addWidget(weightCombo_);
  connect(weightCombo_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    const QString e = setWeight(index <= 0 ? QString() : weightCombo_->itemText(index));
    if (!e.isEmpty()) showError(tr("Weight"), e);
  });

  panelDock_ = new QDockWidget(tr("Settings"), this);
  panelDock_->setObjectName("panelDock");
  panelDock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                          QDockWidget::DockWidgetClosable);
  addDockWidget(Qt::RightDockWidgetArea, panelDock_);
  placeholder_ = new QLabel(tr("The selected interactor has no settings."), panelDock_);
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setMinimumWidth(250);
  panelDock_->setWidget(placeholder_);

  legendDock_ = new QDockWidget(tr("Legend"), this);
  legendDock_->setObjectName("legendDock");
  // Not closable: View > Legend decides whether it shows.
  legendDock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  dockedLegend_ = new Legend(legendDock_);
  dockedLegend_->setObjectName("dockedLegend");
  legendDock_->setWidget(dockedLegend_);
  addDockWidget(Qt::RightDockWidgetArea, legendDock_);
  splitDockWidget(panelDock_, legendDock_, Qt::Vertical);
  legendDock_->hide();

  countsLabel_ = new QLabel(this);
  frameLabel_ = new QLabel(this);
  rangeLabel_ = new QLabel(this);
  hoverLabel_ = new QLabel(this);
  statusBar()->addWidget(countsLabel_);
  statusBar()->addWidget(frameLabel_);
  statusBar()->addWidget(rangeLabel_);
  statusBar()->addWidget(hoverLabel_);

  buildMenus();
  createView();
  resize(1400, 900);
}

MainWindow::~MainWindow() {
  load_.reset();
  // Interactors draw through the view's widget and own the docked panels: they go first.
  destroyView();
  graph_.reset();
}

void MainWindow::buildMenus() {
  QMenu *file = menuBar()->addMenu(tr("&File"));
  QAction *open = file->addAction(tr("&Open…"), this, &MainWindow::onOpen);
  open->setShortcut(QKeySequence::Open);
  QAction *save = file->addAction(tr("&Save image…"), this, &MainWindow::onSaveImage);
  save->setShortcut(QKeySequence::Save);
  exportAction_ = file->addAction(tr("&Export field…"), this, &MainWindow::onExportField);
  exportAction_->setObjectName("exportFieldAction");
  exportAction_->setEnabled(false);
  file->addSeparator();
  QAction *quit = file->addAction(tr("&Quit"), this, &QWidget::close);
  quit->setShortcut(QKeySequence::Quit);

  QMenu *edit = menuBar()->addMenu(tr("&Edit"));
  edit->addAction(tr("&Bundle edges…"), this, &MainWindow::onBundleEdges)->setObjectName("bundleEdgesAction");
  edit->addAction(tr("&Straight edges"), this, &MainWindow::straightenEdges)->setObjectName("straightEdgesAction");

  QMenu *viewMenu = menuBar()->addMenu(tr("&View"));
  viewMenu->addAction(tr("&Fit"), this, [this] {
    if (!view_) return;
    autoFit_ = true;
    fitAll_ = false;
    frame_.reset();
    fitView();
    view_->draw();
  });
  viewMenu->addAction(tr("Fit &all"), this, [this] {
    if (!view_) return;
    autoFit_ = true;
    fitAll_ = true;
    frame_.reset();
    fitView();
    view_->draw();
  })->setObjectName("fitAllAction");
  viewMenu->addAction(tr("&Background colour…"), this, &MainWindow::onBackground);
  viewMenu->addSeparator();
  auto *kinds = new QActionGroup(this);
  nodeLinkAction_ = viewMenu->addAction(tr("&Node-link diagram"), this, [this] { setViewKind(ViewKind::NodeLink); });
  scatterAction_ = viewMenu->addAction(tr("&Scatter plot"), this, [this] { setViewKind(ViewKind::Scatter); });
  for (QAction *a : {nodeLinkAction_, scatterAction_}) {
    a->setCheckable(true);
    kinds->addAction(a);
  }
  nodeLinkAction_->setChecked(true);
  viewMenu->addSeparator();
  navigationPreviewAction_ = viewMenu->addAction(tr("Fast &navigation"), this, [this](bool on) { setNavigationPreview(on); });
  navigationPreviewAction_->setObjectName("navigationPreviewAction");
  navigationPreviewAction_->setCheckable(true);
  navigationPreviewAction_->setChecked(navigationPreview_);
  viewMenu->addAction(panelDock_->toggleViewAction());
  viewMenu->addSeparator();
  auto *looks = new QActionGroup(this);
  lookAction_ = viewMenu->addAction(tr("The viewer's &look"), this, [this] { setPanelDefaults(false); });
  lookAction_->setObjectName("lookAction");
  lookAction_->setToolTip(tr("Settings chosen for each graph from its drawing and its field"));
  panelDefaultsAction_ = viewMenu->addAction(tr("The plug-in's &defaults"), this, [this] { setPanelDefaults(true); });
  panelDefaultsAction_->setObjectName("panelDefaultsAction");
  for (QAction *a : {lookAction_, panelDefaultsAction_}) {
    a->setCheckable(true);
    looks->addAction(a);
  }
  lookAction_->setChecked(true);
  QMenu *engineMenu = viewMenu->addMenu(tr("&Engine"));
  auto *engines = new QActionGroup(this);
  glEngineAction_ = engineMenu->addAction(tr("&OpenGL passes"), this, [this] { setCpuEngine(false); });
  glEngineAction_->setObjectName("glEngineAction");
  cpuEngineAction_ = engineMenu->addAction(tr("&CPU engine"), this, [this] { setCpuEngine(true); });
  cpuEngineAction_->setObjectName("cpuEngineAction");
  for (QAction *a : {glEngineAction_, cpuEngineAction_}) {
    a->setCheckable(true);
    engines->addAction(a);
  }
  glEngineAction_->setChecked(true);
  QMenu *legendMenu = viewMenu->addMenu(tr("&Legend"));
  auto *legendModes = new QActionGroup(this);
  const struct {
    const char *text, *name;
    LegendMode mode;
  } modes[] = {{"&Overlay", "legendOverlayAction", LegendMode::Overlay},
               {"&Dock", "legendDockAction", LegendMode::Dock},
               {"&Hidden", "legendHiddenAction", LegendMode::Hidden}};
  for (const auto &m : modes) {
    QAction *a = legendMenu->addAction(tr(m.text), this, [this, mode = m.mode] { setLegendMode(mode); });
    a->setObjectName(m.name);
    a->setCheckable(true);
    a->setChecked(m.mode == legendMode_);
    legendModes->addAction(a);
    legendActions_[int(m.mode)] = a;
  }
}

void MainWindow::setCpuEngine(bool on) {
  cpuEngine_ = on;
  (on ? cpuEngineAction_ : glEngineAction_)->setChecked(true);
  if (mrv::GraphSplattingInteractorComponent *c = splattingComponent())
    c->setEngine(on ? mrv::GraphSplattingInteractorComponent::Engine::Cpu : mrv::GraphSplattingInteractorComponent::Engine::Gl,
                 cpuThreads_);
}

void MainWindow::setCpuThreads(unsigned threads) {
  cpuThreads_ = threads;
  setCpuEngine(cpuEngine_);
}

void MainWindow::setNavigationPreview(bool on) {
  navigationPreview_ = on;
  if (navigationPreviewAction_) navigationPreviewAction_->setChecked(on);
  if (mrv::GlMainWidget *w = glWidget()) w->setNavigationPreview(on);
}

mrv::GlMainWidget *MainWindow::glWidget() const { return view_ ? view_->getGlMainWidget() : nullptr; }

void MainWindow::createView() {
  if (kind_ == ViewKind::Scatter) {
    auto *scatter = new mrv::ScatterPlot2DView(viewHolder_);
    const auto [x, y] = axes();
    scatter->setAxes(x.toStdString(), y.toStdString());
    view_.reset(scatter);
  } else {
    view_ = std::make_unique<mrv::GlMainView>(viewHolder_);
  }
  mrv::GlMainWidget *w = view_->getGlMainWidget();
  w->getScene()->setBackgroundColor(background_);
  w->setNavigationPreview(navigationPreview_);
  viewLayout_->addWidget(w, 1, viewSize_.isValid() ? Qt::AlignCenter : Qt::Alignment());
  if (viewSize_.isValid()) w->setFixedSize(viewSize_);
  // The overlay's native window is made when the legend first shows: made earlier, an empty
  // one shows over the view while a first graph loads.
  // The look settles first: whoever waits for a frame then sees whether it is still pending.
  connect(w, &mrv::GlMainWidget::frameDrawn, this, &MainWindow::onFrameDrawn);
  connect(w, &mrv::GlMainWidget::frameDrawn, this, &MainWindow::updateStatus);
  w->installEventFilter(this);
  if (graph_) {
    view_->setGraph(graph_.get());
    applyDrawingOptions();
    fitView();
  }
  nodeLinkAction_->setChecked(kind_ == ViewKind::NodeLink);
  scatterAction_->setChecked(kind_ == ViewKind::Scatter);
  axesBar_->setVisible(kind_ == ViewKind::Scatter);
  createInteractors();
  refreshAxisChoices();
  refreshWeightChoices();
  updateStatus();
}

void MainWindow::destroyView() {
  if (!view_) return;
  clearHover();
  view_->setInteractor(nullptr);
  destroyInteractors();
  mrv::GlMainWidget *w = view_->getGlMainWidget();
  viewLayout_->removeWidget(w);
  w->hide();
  // The view deletes a widget without parent; one with a parent would be deleted twice.
  w->setParent(nullptr);
  view_.reset();
  // The container owns the overlay's window.
  delete overlay_;
  overlayWindow_ = nullptr;
}

void MainWindow::createInteractors() {
  mrv::PluginLister *lister = mrv::PluginLister::instance();
  const std::string viewName = view_->name();
  std::vector<std::pair<unsigned, InteractorEntry>> found;
  for (const auto &[name, description] : lister->plugins()) {
    auto *proto = dynamic_cast<mrv::Interactor *>(description.info);
    if (!proto || !proto->isCompatible(viewName)) continue;
    std::unique_ptr<mrv::Plugin> plugin(lister->createPlugin(name));
    auto *interactor = dynamic_cast<mrv::Interactor *>(plugin.get());
    if (!interactor) continue;
    (void)plugin.release();
    interactor->construct();
    // Panels open on their first tab, whatever their form selects.
    if (QWidget *panel = interactor->configurationWidget())
      if (auto *tabs = panel->findChild<QTabWidget *>(QStringLiteral("tabWidget"))) tabs->setCurrentIndex(0);
    found.push_back({interactor->priority(), InteractorEntry{QString::fromStdString(name),
                                                             std::unique_ptr<mrv::Interactor>(interactor)}});
  }
  // Higher priority first, then by name, as a host orders its tool bar.
  std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  for (auto &f : found) {
    InteractorEntry &entry = f.second;
    const int index = int(interactors_.size());
    QAction *action = entry.interactor->action();
    if (action) {
      action->setCheckable(true);
      action->setToolTip(QString::fromStdString(entry.interactor->info()));
      interactorGroup_->addAction(action);
      interactorBar_->addAction(action);
      connect(action, &QAction::triggered, this, [this, index] { selectInteractor(interactors_[index].name); });
    }
    interactors_.push_back(std::move(entry));
  }
  current_ = -1;
}

void MainWindow::destroyInteractors() {
  showPanel(nullptr);
  for (InteractorEntry &entry : interactors_) {
    if (QAction *action = entry.interactor->action()) {
      interactorBar_->removeAction(action);
      interactorGroup_->removeAction(action);
      action->disconnect(this);
    }
  }
  interactors_.clear();
  current_ = -1;
}

void MainWindow::setViewKind(ViewKind kind) {
  if (kind == kind_ && view_) return;
  // The same kind of interactor is offered again in the new view when there is one.
  const QString previousText = currentInteractor() && currentInteractor()->action()
                                   ? currentInteractor()->action()->text()
                                   : QString();
  const bool hadNone = interactorChosen_ && current_ < 0;
  // The new view's interactors are new objects: their panels start from the defaults unless
  // given the settings the user made.
  const PanelSnapshot settings = snapshotPanel(settingsPanel());
  const QString weight = weight_;
  const QTabWidget *oldTabs = settingsPanel() ? settingsPanel()->findChild<QTabWidget *>(QStringLiteral("tabWidget")) : nullptr;
  const int tab = oldTabs ? oldTabs->currentIndex() : 0;
  destroyView();
  kind_ = kind;
  createView();
  if (hadNone || !graph_) return;
  QString next = defaultInteractorName();
  for (const InteractorEntry &e : interactors_)
    if (!previousText.isEmpty() && e.interactor->action() && e.interactor->action()->text() == previousText) next = e.name;
  selectInteractor(next);
  if (currentInteractor() && currentInteractor()->action() && currentInteractor()->action()->text() == previousText) {
    if (const QString e = restorePanel(settingsPanel(), settings); !e.isEmpty()) showError(tr("Settings not kept"), e);
    if (auto *tabs = settingsPanel() ? settingsPanel()->findChild<QTabWidget *>(QStringLiteral("tabWidget")) : nullptr)
      tabs->setCurrentIndex(tab);
    // The restored panel says whether edges or nodes are weighed; a weight they lack is dropped.
    if (!weight.isEmpty() && weightChoices().contains(weight)) setWeight(weight);
  }
}

QString MainWindow::setAxes(const QString &x, const QString &y) {
  if (graph_)
    for (const QString &axis : {x, y})
      if (!axis.isEmpty() && !axisChoices_.contains(axis))
        return tr("the graph has no numeric node property '%1'; axes: %2").arg(axis, axisChoices_.join(", "));
  wantedX_ = x;
  wantedY_ = y;
  if (auto *scatter = dynamic_cast<mrv::ScatterPlot2DView *>(view_.get())) {
    const auto [ax, ay] = axes();
    scatter->setAxes(ax.toStdString(), ay.toStdString());
  }
  refreshAxisChoices();
  return {};
}

std::pair<QString, QString> MainWindow::axes() const {
  if (axisChoices_.contains(wantedX_) && axisChoices_.contains(wantedY_)) return {wantedX_, wantedY_};
  // The view's own default would also take properties that only edges carry, and colour channels.
  return defaultAxes(axisChoices_);
}

void MainWindow::refreshAxisChoices() {
  for (QComboBox *combo : {xAxisCombo_, yAxisCombo_}) {
    QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(axisChoices_);
  }
  const auto [x, y] = axes();
  QSignalBlocker bx(xAxisCombo_), by(yAxisCombo_);
  xAxisCombo_->setCurrentIndex(xAxisCombo_->findText(x));
  yAxisCombo_->setCurrentIndex(yAxisCombo_->findText(y));
  // Degree stands in for the missing axes: say so rather than plot it against itself unexplained.
  int numeric = 0;
  for (const QString &c : axisChoices_)
    if (c != QLatin1String("degree") && !isColorChannelName(c)) ++numeric;
  QString note;
  if (graph_ && numeric == 0) note = tr("  The graph has no numeric node properties: degree on both axes.");
  else if (graph_ && numeric == 1) note = tr("  The graph has one numeric node property: degree on the other axis.");
  axesNote_->setText(note);
  if (kind_ == ViewKind::Scatter && !note.isEmpty()) statusBar()->showMessage(note.trimmed(), 15000);
}

QStringList weightChoices(mrv::Graph *graph, bool edges) {
  QStringList names;
  if (!graph) return names;
  for (const std::string &n : mrv::GraphSplattingInteractorComponent::weightPropertyNames(*graph, edges))
    names.push_back(QString::fromStdString(n));
  return names;
}

bool MainWindow::splattingEdges() const {
  const auto *panel = qobject_cast<const GraphSplattingInteractorConfigWidget *>(settingsPanel());
  return panel && panel->edgeSplatting();
}

QStringList MainWindow::weightChoices() const { return splat::weightChoices(graph_.get(), splattingEdges()); }

QString MainWindow::setWeight(const QString &name) {
  const QString wanted = name == QLatin1String("none") ? QString() : name;
  if (!wanted.isEmpty()) {
    if (!splattingComponent())
      return tr("weight '%1' needs a splatting interactor, not '%2'").arg(wanted, currentInteractorName());
    if (!graph_) return tr("weight '%1': there is no graph").arg(wanted);
    const QStringList choices = weightChoices();
    if (!choices.contains(wanted)) {
      const QString kind = splattingEdges() ? tr("edge") : tr("node");
      const mrv::PropertyInterface *p = graph_->getProperty(wanted.toStdString());
      QString why;
      if (!p) why = tr("%1 has no property '%2'").arg(graphName_, wanted);
      else if (!dynamic_cast<const mrv::DoubleProperty *>(p))
        why = tr("property '%1' holds %2 values, not numbers").arg(wanted, QString::fromStdString(p->getTypename()));
      else why = tr("property '%1' gives the splatted %2s no values").arg(wanted, kind);
      return tr("%1; numeric %2 properties: %3")
          .arg(why, kind, choices.isEmpty() ? tr("none") : choices.join(QStringLiteral(", ")));
    }
  }
  weight_ = wanted;
  refreshWeightChoices();
  return {};
}

void MainWindow::refreshWeightChoices() {
  if (!weightCombo_) return;
  const QStringList choices = weightChoices();
  // Switching between edges and nodes, or to a graph without the property, drops the weight.
  if (!choices.contains(weight_)) weight_.clear();
  {
    QSignalBlocker block(weightCombo_);
    weightCombo_->clear();
    weightCombo_->addItem(tr("none"));
    weightCombo_->addItems(choices);
    weightCombo_->setCurrentIndex(weight_.isEmpty() ? 0 : 1 + choices.indexOf(weight_));
  }
  mrv::GraphSplattingInteractorComponent *component = splattingComponent();
  weightBar_->setEnabled(component != nullptr);
  if (component && component->weightProperty() != weight_.toStdString()) component->setWeightProperty(weight_.toStdString());
}

void MainWindow::onAxisChosen() {
  const QString error = setAxes(xAxisCombo_->currentText(), yAxisCombo_->currentText());
  if (!error.isEmpty()) showError(tr("Axes"), error);
}

QStringList MainWindow::interactorNames() const {
  QStringList names;
  for (const InteractorEntry &e : interactors_) names.push_back(e.name);
  return names;
}

QString MainWindow::defaultInteractorName() const {
  for (const InteractorEntry &e : interactors_)
    if (e.interactor->action() && e.interactor->action()->text() == QLatin1String("Graph Splatting")) return e.name;
  return interactors_.empty() ? QString(kNoInteractor) : interactors_.front().name;
}

QString MainWindow::selectInteractor(const QString &name) {
  int index = -1;
  if (name != QLatin1String(kNoInteractor)) {
    for (int i = 0; i < int(interactors_.size()); ++i)
      if (interactors_[i].name == name) index = i;
    if (index < 0) {
      QStringList offered = interactorNames();
      offered.push_back(kNoInteractor);
      return tr("no interactor '%1' is offered for the %2; offered: %3")
          .arg(name, QString::fromStdString(view_->name()), offered.join(", "));
    }
  }
  interactorChosen_ = true;
  if (index == current_) return {};
  mrv::Interactor *interactor = index >= 0 ? interactors_[index].interactor.get() : nullptr;
  if (mrv::GraphSplattingInteractorComponent *c = splattingComponentOf(interactor))
    c->setEngine(cpuEngine_ ? mrv::GraphSplattingInteractorComponent::Engine::Cpu
                            : mrv::GraphSplattingInteractorComponent::Engine::Gl,
                 cpuThreads_);
  view_->setInteractor(interactor);
  // Interactors filter the widget's events and may consume them; stay in front of them so that
  // navigation is still noticed.
  glWidget()->removeEventFilter(this);
  glWidget()->installEventFilter(this);
  current_ = index;
  if (interactor && interactor->action()) {
    interactor->action()->setChecked(true);
  } else if (!interactor) {
    plainAction_->setChecked(true);
  } else if (QAction *checked = interactorGroup_->checkedAction()) {
    checked->setChecked(false);
  }
  showPanel(interactor ? interactor->configurationWidget() : nullptr);
  // The weights offered follow the panel's choice of edges or nodes.
  disconnect(panelConnection_);
  if (auto *panel = qobject_cast<GraphSplattingInteractorConfigWidget *>(settingsPanel()))
    panelConnection_ = connect(panel, &GraphSplattingInteractorConfigWidget::configModified, this, [this] {
      // A setting changed by hand before the look chose its mapping: the hand wins.
      if (!applyingLook_) lookMappingPending_ = false;
      refreshWeightChoices();
    });
  refreshWeightChoices();
  updateStatus();
  return {};
}

QString MainWindow::currentInteractorName() const {
  return current_ >= 0 ? interactors_[current_].name : QString(kNoInteractor);
}

mrv::Interactor *MainWindow::currentInteractor() const {
  return current_ >= 0 ? interactors_[current_].interactor.get() : nullptr;
}

QWidget *MainWindow::settingsPanel() const { return currentInteractor() ? currentInteractor()->configurationWidget() : nullptr; }

mrv::GraphSplattingInteractorComponent *MainWindow::splattingComponent() const {
  return splattingComponentOf(currentInteractor());
}

void MainWindow::showPanel(QWidget *panel) {
  QWidget *next = panel ? panel : placeholder_;
  QWidget *old = panelDock_->widget();
  if (old == next) return;
  if (old) {
    old->hide();
    // The interactor owns its panel: take it back out of the dock so the dock never deletes it.
    if (old != placeholder_) old->setParent(nullptr);
  }
  panelDock_->setWidget(next);
  next->show();
  if (viewSize_.isValid() && isVisible() && !panelDock_->isFloating()) {
    // The window grows around a view of fixed size: make room for the panel's natural width.
    const int extra = panelDockWidth() - panelDock_->width();
    if (extra > 0) resize(width() + extra, height());
  }
  resizeDocks({panelDock_}, {panelDockWidth()}, Qt::Horizontal);
}

int MainWindow::panelDockWidth() const {
  const QWidget *panel = panelDock_->widget();
  const int least = panel ? panel->minimumSizeHint().width() : 0;
  // A view of a fixed size makes the window grow around it: the panel gets its natural width.
  // Otherwise the view keeps most of a small window.
  if (viewSize_.isValid()) return std::max(least, 440);
  return std::max(least, std::min(440, width() * 3 / 10));
}

void MainWindow::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  if (!viewSize_.isValid() && panelDock_->isVisible() && !panelDock_->isFloating() &&
      panelDock_->width() > width() * 7 / 20)
    if (viewSize_.isValid() && isVisible() && !panelDock_->isFloating()) {
    // The window grows around a view of fixed size: make room for the panel's natural width.
    const int extra = panelDockWidth() - panelDock_->width();
    if (extra > 0) resize(width() + extra, height());
  }
  resizeDocks({panelDock_}, {panelDockWidth()}, Qt::Horizontal);
}

void MainWindow::setGraph(LoadedGraph loaded, const QString &sourceName) {
  if (!loaded.graph) return;
  std::unique_ptr<mrv::Graph> previous = std::move(graph_);
  graph_ = std::move(loaded.graph);
  graphName_ = sourceName;
  setWindowTitle(QStringLiteral("%1 — splat-view").arg(sourceName));
  axisChoices_ = splat::axisChoices(graph_.get(), loaded.numericNodeProperties);
  if (auto *scatter = dynamic_cast<mrv::ScatterPlot2DView *>(view_.get())) {
    // Axes the new graph lacks fall back to the defaults (see axes()).
    const auto [x, y] = axes();
    scatter->setAxes(x.toStdString(), y.toStdString());
  }
  // The view must hold the new graph before the old one goes.
  autoFit_ = true;
  fitAll_ = false;
  frame_.reset();
  view_->setGraph(graph_.get());
  previous.reset();
  applyDrawingOptions();
  refreshAxisChoices();
  if (!interactorChosen_) selectInteractor(defaultInteractorName());
  refreshWeightChoices();
  fitView();
  if (!panelDefaults_) applyLook();
  // Nothing else need repaint the view: ask for the new graph's frame. Before the splatting may
  // draw this shows the plain picture, and its start timer brings the splatting.
  view_->draw();
  updateStatus();
  // What was skipped, or that the positions are computed (the command line prints it too).
  QStringList warnings;
  for (const std::string &w : loaded.warnings) warnings.push_back(QString::fromStdString(w));
  if (!warnings.isEmpty()) statusBar()->showMessage(warnings.join(QStringLiteral("; ")), 15000);
}

void MainWindow::setFrame(const std::optional<mrv::BoundingBox> &box) {
  frame_ = box && box->isValid() ? box : std::nullopt;
  autoFit_ = true;
  fitView();
  if (view_) view_->draw();
}

void MainWindow::fitView() {
  if (!view_ || !graph_) return;
  // A frame is in layout coordinates: it means nothing in the scatter plot's value space.
  mrv::GlMainWidget *w = glWidget();
  mrv::GlScene *scene = w->getScene();
  std::optional<mrv::BoundingBox> box = kind_ == ViewKind::NodeLink ? frame_ : std::nullopt;
  // Nodes without edges add nothing to an edge density: the drawing is framed without them.
  if (!box && kind_ == ViewKind::NodeLink && !fitAll_ && splattingComponent() && splattingEdges() &&
      graph_->numberOfEdges() > 0) {
    mrv::GlGraphComposite *composite = scene->getGlGraphComposite();
    if (composite) {
      const mrv::GlNodeBoxes boxes(composite->getInputData());
      const mrv::LayoutProperty *layout = composite->getInputData()->getElementLayout();
      mrv::BoundingBox connected;
      // One pass over the edges: the graph counts a node's degree by going over all of them.
      // Positions no view can frame are left out, as the density leaves them out.
      std::vector<char> hasEdge(graph_->numberOfNodes(), 0);
      for (mrv::edge e : graph_->edges()) hasEdge[graph_->source(e).id] = hasEdge[graph_->target(e).id] = 1;
      for (mrv::node n : graph_->nodes())
        if (const mrv::BoundingBox b = boxes(n); hasEdge[n.id] && b.framable()) connected.expand(b);
      if (layout && layout->hasEdgeBends())
        for (mrv::edge e : graph_->edges())
          for (const mrv::Coord &p : layout->getEdgeBends(e))
            if (mrv::BoundingBox(p, p).framable()) connected.expand(p);
      if (connected.isValid()) box = connected;
    }
  }
  if (!box) {
    view_->centerView();
    return;
  }
  scene->setViewport(0, 0, w->widthInPixels(), w->heightInPixels());
  scene->getLayer("Main")->getCamera().fit(*box);
}

void MainWindow::applyDrawingOptions() {
  mrv::GlMainWidget *w = glWidget();
  mrv::GlGraphComposite *composite = w ? w->getScene()->getGlGraphComposite() : nullptr;
  if (composite) composite->getRenderingParametersPointer()->setEvenEdgeDensity(!panelDefaults_);
}

double MainWindow::edgeLengthInPixels() const {
  mrv::GlMainWidget *w = glWidget();
  const mrv::LayoutProperty *layout = shownLayout();
  if (!w || !graph_ || !layout) return 0;
  const double scale = w->getScene()->getLayer("Main")->getCamera().pixelsPerUnit();
  double length = 0;
  for (mrv::edge e : graph_->edges()) {
    mrv::Coord from = layout->getNodeValue(graph_->source(e));
    auto add = [&](const mrv::Coord &to) {
      const double d = std::hypot(double(to.x) - from.x, double(to.y) - from.y);
      if (std::isfinite(d)) length += d;
      from = to;
    };
    for (const mrv::Coord &p : layout->getEdgeBends(e)) add(p);
    add(layout->getNodeValue(graph_->target(e)));
  }
  return length * scale;
}

double MainWindow::typicalEdgeWidthPixels() const {
  mrv::GlMainWidget *w = glWidget();
  mrv::GlGraphComposite *composite = w ? w->getScene()->getGlGraphComposite() : nullptr;
  if (!composite || !graph_ || graph_->numberOfEdges() == 0) return 1;
  const mrv::GlGraphInputData *data = composite->getInputData();
  const mrv::SizeProperty *size = data->getElementSize();
  const bool capped = composite->getRenderingParameters().getEdgesMaxSizeToNodesSize();
  std::vector<float> widths;
  widths.reserve(graph_->numberOfEdges());
  for (mrv::edge e : graph_->edges()) {
    float width = std::fabs(size->getEdgeValue(e).x);
    if (capped)
      for (mrv::node n : {graph_->source(e), graph_->target(e)}) {
        const mrv::Size s = size->getNodeValue(n);
        width = std::min(width, std::min(s.x, s.y));
      }
    widths.push_back(width);
  }
  std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
  return double(widths[widths.size() / 2]) * w->getScene()->getLayer("Main")->getCamera().pixelsPerUnit();
}

void MainWindow::setPanelDefaults(bool on) {
  panelDefaults_ = on;
  (on ? panelDefaultsAction_ : lookAction_)->setChecked(true);
  applyDrawingOptions();
  lookMappingPending_ = lookRedrawPending_ = false;
  if (!on) {
    applyLook();
  } else if (QWidget *panel = settingsPanel(); qobject_cast<GraphSplattingInteractorConfigWidget *>(panel)) {
    // What a new panel holds.
    GraphSplattingInteractorConfigWidget fresh(nullptr);
    if (const QString e = restorePanel(panel, snapshotPanel(&fresh)); !e.isEmpty()) showError(tr("Settings"), e);
  }
  if (view_) view_->draw();
}

void MainWindow::applyLook() {
  applyDrawingOptions();
  auto *panel = qobject_cast<GraphSplattingInteractorConfigWidget *>(settingsPanel());
  mrv::GlMainWidget *w = glWidget();
  if (!panel || !graph_ || !w) return;
  const double ink = inkCoverage(edgeLengthInPixels(), double(w->widthInPixels()) * w->heightInPixels());
  applyingLook_ = true;
  const QString e = applyLookToPanel(panel, lookSigma(ink), background_);
  applyingLook_ = false;
  if (!e.isEmpty()) {
    showError(tr("Settings"), e);
    return;
  }
  lookMappingPending_ = true;
  lookRedrawPending_ = false;
  lookFrame_ = w->frameCount();
}

void MainWindow::onFrameDrawn(bool interactorDrew) {
  mrv::GlMainWidget *w = glWidget();
  const mrv::GraphSplattingInteractorComponent *component = splattingComponent();
  auto *panel = qobject_cast<GraphSplattingInteractorConfigWidget *>(settingsPanel());
  const bool splatted = w && component && panel && interactorDrew && component->lastFrame().drawn &&
                        w->frameCount() > lookFrame_;
  if (!component || !panel || !component->lastFrame().failure.empty()) {
    lookMappingPending_ = lookRedrawPending_ = false;
    return;
  }
  if (!splatted) return;
  lookRedrawPending_ = false;
  if (!lookMappingPending_) return;
  lookMappingPending_ = false;
  const double ridge = loneEdgeRidge(panel->getSplattingSigma(), panel->getSplattingRadius(), typicalEdgeWidthPixels());
  const bool logarithmic = lookIsLogarithmic(component->lastFrame().max, ridge);
  if (logarithmic == (panel->getMappingType() == LOGARITHMIC)) return;
  applyingLook_ = true;
  applyLookMapping(panel, logarithmic);
  applyingLook_ = false;
  lookRedrawPending_ = true;
}

LegendCorner MainWindow::legendCorner() const {
  return kind_ == ViewKind::Scatter ? LegendCorner::TopRight : LegendCorner::BottomLeft;
}

void MainWindow::setViewPixelSize(const QSize &size) {
  viewSize_ = size;
  mrv::GlMainWidget *w = glWidget();
  if (!w) return;
  if (size.isValid()) {
    w->setFixedSize(size);
    viewLayout_->setAlignment(w, Qt::AlignCenter);
  } else {
    w->setMinimumSize(1, 1);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    viewLayout_->setAlignment(w, Qt::Alignment());
  }
  adjustSize();
}

void MainWindow::setBackgroundColor(const mrv::Color &color) {
  background_ = color;
  if (!view_) return;
  glWidget()->getScene()->setBackgroundColor(color);
  view_->draw();
}

void MainWindow::openGraph(const QString &path, const QString &nodesFile) {
  if (load_) {
    // A newer request wins; the old worker stops at its next progress report.
    load_->disconnect(this);
    load_.release()->deleteLater();
  }
  load_ = std::make_unique<GraphLoadJob>(path, nodesFile, this);
  connect(load_.get(), &GraphLoadJob::finished, this, &MainWindow::onLoadFinished);
  // The view shows what it holds (the background without a graph) while the progress dialog is
  // up, rather than a surface never drawn since the window appeared.
  QTimer::singleShot(0, this, [this] {
    if (view_) view_->draw();
  });
}

void MainWindow::onLoadFinished() {
  GraphLoadJob *job = load_.release();
  job->deleteLater();
  GraphLoadOutcome &outcome = job->outcome();
  if (outcome.ok()) {
    QString name = QFileInfo(job->path()).fileName();
    if (!job->nodesFile().isEmpty()) name += QStringLiteral(" + ") + QFileInfo(job->nodesFile()).fileName();
    for (const std::string &w : outcome.loaded.warnings) std::fprintf(stderr, "splat-view: %s\n", w.c_str());
    setGraph(std::move(outcome.loaded), name);
  } else if (!outcome.cancelled) {
    showError(tr("Cannot open graph"), outcome.error);
  }
  Q_EMIT loadFinished();
}

void MainWindow::showError(const QString &title, const QString &message) {
  // Window-modal and non-blocking, so that a pending frame or load is not held up.
  auto *box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->open();
}

QString MainWindow::statusText() const {
  QStringList parts;
  for (const QLabel *l : {countsLabel_, frameLabel_, rangeLabel_, hoverLabel_})
    if (!l->text().isEmpty()) parts.push_back(l->text());
  return parts.join(QStringLiteral("  |  "));
}

void MainWindow::updateStatus() {
  countsLabel_->setText(graph_ ? tr("%1 nodes, %2 edges").arg(graph_->numberOfNodes()).arg(graph_->numberOfEdges())
                               : tr("no graph"));
  mrv::GlMainWidget *w = glWidget();
  frameLabel_->setText(w && w->frameCount() > 0 ? tr("frame %1 ms").arg(w->lastFrameMilliseconds(), 0, 'f', 1)
                                                : QString());
  const mrv::GraphSplattingInteractorComponent *component = splattingComponent();
  if (component && component->lastFrame().drawn)
    rangeLabel_->setText(tr("field min %1, max %2").arg(number(component->lastFrame().min), number(component->lastFrame().max)));
  else if (component && !component->lastFrame().failure.empty())
    rangeLabel_->setText(tr("splatting off: %1").arg(QString::fromStdString(component->lastFrame().failure)));
  else
    rangeLabel_->setText(QString());
  // A hover value describes the frame it was read from; a newer frame may show another one.
  if (!hover_.valid || !w || hover_.frame != w->frameCount()) hoverLabel_->clear();
  updateLegend();
}

const LegendContent &MainWindow::overlayContent() const {
  static const LegendContent none;
  return overlay_ ? overlayWindow_->content() : none;
}

LegendContent MainWindow::currentLegendContent() const {
  const mrv::GraphSplattingInteractorComponent *component = splattingComponent();
  auto *panel = qobject_cast<GraphSplattingInteractorConfigWidget *>(settingsPanel());
  if (!component || !panel || !component->lastFrame().drawn) return {};
  LegendContent content = legendContent(*component, panel->getColorScale());
  const auto &frame = component->lastFrame();
  content.quantity = fieldQuantity(panel->edgeSplatting(), frame.weight, frame.splatted, panel->getSplattingSigma());
  return content;
}

void MainWindow::setLegendMode(LegendMode mode) {
  legendMode_ = mode;
  legendActions_[int(mode)]->setChecked(true);
  updateLegend();
}

void MainWindow::updateLegend() {
  LegendContent content = currentLegendContent();
  const bool active = content.valid;
  exportAction_->setEnabled(active);
  legendDock_->setVisible(active && legendMode_ == LegendMode::Dock);
  dockedLegend_->setContent(content);
  if (!overlay_ && active && legendMode_ == LegendMode::Overlay && glWidget()) createOverlay();
  if (!overlay_) return;
  overlayWindow_->setContent(std::move(content));
  overlay_->setVisible(active && legendMode_ == LegendMode::Overlay);
  if (overlay_->isVisible()) placeOverlay();
}

void MainWindow::createOverlay() {
  overlayWindow_ = new LegendWindow(font());
  // Only to be read: clicks, drags and the wheel reach the view beneath, focus stays there.
  overlayWindow_->setFlags(overlayWindow_->flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
  // A sibling placed over the view, not its child: a native child of the OpenGL window (which has
  // alpha) makes the X server refuse the legend's shared-memory image copies.
  overlay_ = QWidget::createWindowContainer(overlayWindow_, viewHolder_);
  overlay_->setObjectName("legendOverlay");
  overlay_->hide();
  placeOverlay();
}

void MainWindow::placeOverlay() {
  mrv::GlMainWidget *w = glWidget();
  if (!overlay_ || !w) return;
  overlay_->setGeometry(
      legendRectInView(w->size(), legendSize(overlayWindow_->font()), legendCorner()).translated(w->pos()));
  overlay_->raise();
}

void MainWindow::sampleHover(const QPoint &pos) {
  mrv::GlMainWidget *w = glWidget();
  const mrv::GraphSplattingInteractorComponent *component = splattingComponent();
  // The field targets hold the latest frame only when the splatting drew it.
  if (!w || !component || !component->lastFrame().drawn || !w->lastFrameInteractorDrew()) {
    clearHover();
    return;
  }
  const qreal dpr = w->devicePixelRatioF();
  const int x = int(std::floor(pos.x() * dpr)), row = int(std::floor(pos.y() * dpr));
  const float value = component->fieldValueAt(x, w->heightInPixels() - 1 - row);
  if (std::isnan(value)) {
    clearHover();
    return;
  }
  hover_ = HoverSample{true,
                       QPoint(x, row),
                       value,
                       component->rangeFraction(value),
                       component->lastFrame().logarithmic,
                       w->frameCount(),
                       QString::fromStdString(component->lastFrame().weight)};
  hoverLabel_->setText(hoverText(hover_));
}

void MainWindow::clearHover() {
  hover_ = HoverSample();
  hoverLabel_->clear();
}

QString MainWindow::exportField(const QString &path) {
  mrv::GlMainWidget *w = glWidget();
  const mrv::GraphSplattingInteractorComponent *component = splattingComponent();
  if (!w || !component) return tr("%1: exporting the field needs the splatting interactor").arg(path);
  const auto [npyPath, pngPath] = fieldExportPaths(path);
  // The picture's frame is the one whose field is read back next.
  const QImage picture = opaqueImage(w->grabImage());
  if (!w->lastFrameInteractorDrew() || !component->lastFrame().drawn)
    return tr("%1: the splatting has not drawn a frame yet").arg(path);
  return writeFieldExport(npyPath, pngPath, w, *component, picture);
}

void MainWindow::onExportField() {
  const QString path =
      QFileDialog::getSaveFileName(this, tr("Export field"), QStringLiteral("field.npy"), tr("NumPy arrays (*.npy)"));
  if (path.isEmpty()) return;
  const QString error = exportField(path);
  if (!error.isEmpty()) {
    showError(tr("Cannot export the field"), error);
    return;
  }
  const auto [npyPath, pngPath] = fieldExportPaths(path);
  statusBar()->showMessage(tr("wrote %1 and %2").arg(QFileInfo(npyPath).fileName(), QFileInfo(pngPath).fileName()), 4000);
}

QImage MainWindow::grabWindow() {
  QImage image = grab().toImage().convertToFormat(QImage::Format_RGBA8888);
  mrv::GlMainWidget *w = glWidget();
  if (!w) return image;
  // QWidget::grab does not read the OpenGL surface back: paint its frame where it sits.
  const QImage gl = opaqueImage(w->grabImage());
  QPainter painter(&image);
  const qreal dpr = image.devicePixelRatio();
  const QPoint at = w->mapTo(this, QPoint(0, 0));
  painter.drawImage(QRectF(at, QSizeF(gl.width() / dpr, gl.height() / dpr)), gl);
  // grab() sees neither the OpenGL surface nor the overlay's window: paint the legend on top.
  if (overlay_ && overlay_->isVisible()) {
    painter.setFont(overlayWindow_->font());
    paintLegend(painter, QRect(overlay_->mapTo(this, QPoint(0, 0)), overlay_->size()), overlayWindow_->content());
  }
  return image;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
  if (view_ && watched == glWidget()) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
      // The user navigates: the camera is theirs from now on, and the field under the mouse
      // is about to change.
      autoFit_ = false;
      clearHover();
      break;
    case QEvent::MouseMove: {
      // Hovering only: a drag redraws after this handler, so a read-back now would be stale.
      auto *move = static_cast<QMouseEvent *>(event);
      if (move->buttons() == Qt::NoButton) sampleHover(move->pos());
      else clearHover();
      break;
    }
    case QEvent::Leave:
      clearHover();
      break;
    case QEvent::Resize:
      // The view fits the graph at the size of the moment; until the user navigates, keep it
      // fitted as the layout settles (window shown, panel docked) or the window is resized.
      if (autoFit_ && graph_) fitView();
      placeOverlay();
      break;
    case QEvent::Move:
      placeOverlay();
      break;
    default:
      break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event) {
  if (!event->mimeData()->hasUrls()) return;
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile() && isGraphFile(url.toLocalFile())) {
      event->acceptProposedAction();
      return;
    }
}

void MainWindow::dropEvent(QDropEvent *event) {
  QStringList paths;
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile());
  const DroppedGraph dropped = graphFromDroppedFiles(paths);
  if (!dropped.error.isEmpty()) {
    showError(tr("Cannot open graph"), dropped.error);
    return;
  }
  event->acceptProposedAction();
  openGraph(dropped.graph, dropped.nodes);
}

void MainWindow::onOpen() {
  const QString path = QFileDialog::getOpenFileName(this, tr("Open graph"), QString(),
                                                    tr("Graphs (*.graphml *.xml *.gexf *.gml *.json *.csv);;All files (*)"));
  if (path.isEmpty()) return;
  QString nodes;
  if (QFileInfo(path).suffix().toLower() == QLatin1String("csv"))
    nodes = QFileDialog::getOpenFileName(this, tr("Node table for %1 (optional: Cancel for none)").arg(QFileInfo(path).fileName()),
                                         QFileInfo(path).absolutePath(), tr("CSV node tables (*.csv);;All files (*)"));
  openGraph(path, nodes);
}

void MainWindow::onSaveImage() {
  if (!glWidget()) return;
  QString path = QFileDialog::getSaveFileName(this, tr("Save image"), QStringLiteral("view.png"), tr("PNG images (*.png)"));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  QString error;
  const QByteArray png = encodePng(opaqueImage(glWidget()->grabImage()), &error);
  if (png.isEmpty() || !writeFileAtomically(path, png, &error))
    showError(tr("Cannot save image"), error.startsWith(path) ? error : tr("%1: %2").arg(path, error));
}

void MainWindow::onBackground() {
  const QColor initial(background_.getR(), background_.getG(), background_.getB(), background_.getA());
  const QColor chosen = QColorDialog::getColor(initial, this, tr("Background colour"));
  if (!chosen.isValid()) return;
  setBackgroundColor(mrv::Color(static_cast<unsigned char>(chosen.red()), static_cast<unsigned char>(chosen.green()),
                                static_cast<unsigned char>(chosen.blue()), 255));
}

} // namespace splat
