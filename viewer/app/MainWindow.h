// The viewer's main window: one view of the graph, a tool bar of the interactors offered for it,
// the selected interactor's settings panel in a dock, menus, drag and drop and a status bar.
#pragma once

#include "EdgeBundler.h"
#include "app/CommandLine.h"
#include "app/Legend.h"
#include "core/GraphReader.h"

#include "mrv/BoundingBox.h"
#include "mrv/Color.h"

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QActionGroup;
class QComboBox;
class QDockWidget;
class QLabel;
class QToolBar;
class QVBoxLayout;

namespace mrv {
class GlMainView;
class GlMainWidget;
class Graph;
class GraphSplattingInteractorComponent;
class Interactor;
} // namespace mrv

namespace splat {

class GraphLoadJob;

// Where the legend is shown: over the view's bottom-left corner, in a dock, or not at all.
enum class LegendMode { Overlay, Dock, Hidden };

// The field value under the mouse, read back from the frame it came from.
struct HoverSample {
  bool valid = false;
  QPoint pixel;       // view pixel, column and row counted from the top-left as in field.npy
  float value = 0;    // the field's value there
  float fraction = 0; // where it falls in that frame's range (before the cube root)
  bool logarithmic = true;
  unsigned long long frame = 0; // the widget's frame count when it was read
  QString weight;               // the field's unit: the weight summed, empty for a count
};

// The interactor name that selects none.
inline constexpr const char *kNoInteractor = "none";

// Of files dropped together: the graph and, for a CSV edge list, the node table among them (told
// apart by their header lines). Returns an error when they do not make one graph.
struct DroppedGraph {
  QString graph, nodes, error;
};
DroppedGraph graphFromDroppedFiles(const QStringList &paths);

// Scatter plot axes for a graph: "degree" and its numeric node properties, in the view's order.
QStringList axisChoices(mrv::Graph *graph, const std::vector<std::string> &numericNodeProperties);

// Whether a property name reads as one channel of a colour ("r", "Blue", "color_g", "viz.alpha"),
// which says nothing about the node as a plot axis would.
bool isColorChannelName(const QString &name);
// The default scatter plot axes among the choices: the first two numeric node properties that
// are not colour channels; with one, degree and it; with none, degree on both.
std::pair<QString, QString> defaultAxes(const QStringList &choices);
// The numeric properties of the graph that can weigh its edges (or nodes) in the density.
QStringList weightChoices(mrv::Graph *graph, bool edges);

// The splatting component of an interactor (directly or through the scatter plot wrapper).
mrv::GraphSplattingInteractorComponent *splattingComponentOf(mrv::Interactor *interactor);

class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  explicit MainWindow(QWidget *parent = nullptr);
  ~MainWindow() override;

  // Shows a new graph; the previous one is deleted once the view holds the new one. Selects the
  // default interactor when none was chosen yet.
  void setGraph(LoadedGraph loaded, const QString &sourceName);
  mrv::Graph *graph() const { return graph_.get(); }

  // Replaces the view (and so the interactors, which are made for one kind of view).
  void setViewKind(ViewKind kind);
  ViewKind viewKind() const { return kind_; }
  mrv::GlMainView *view() const { return view_.get(); }
  mrv::GlMainWidget *glWidget() const;

  // Scatter plot axes by property name ("degree" too); empty names pick the defaults, the first
  // two numeric node properties. Returns an error naming the choices when the graph offers no
  // such property.
  QString setAxes(const QString &x, const QString &y);
  // The axes in use (or to be used once a graph is shown).
  std::pair<QString, QString> axes() const;
  const QStringList &axisChoices() const { return axisChoices_; }

  // Plug-in names of the interactors offered for the current view, in tool bar order.
  QStringList interactorNames() const;
  // Installs the named interactor (or none, kNoInteractor); returns an error or an empty string.
  QString selectInteractor(const QString &name);
  QString currentInteractorName() const;
  mrv::Interactor *currentInteractor() const;
  QWidget *settingsPanel() const;
  mrv::GraphSplattingInteractorComponent *splattingComponent() const;

  // Frames the view on a box of layout coordinates instead of the whole graph, kept while the
  // window is resized and until the user navigates; View > Fit or a new graph shows everything
  // again. No box: the whole graph.
  void setFrame(const std::optional<mrv::BoundingBox> &box);
  const std::optional<mrv::BoundingBox> &frame() const { return frame_; }

  // Fixes the view's pixel size (the window grows to fit); an invalid size lets it follow the window.
  void setViewPixelSize(const QSize &size);
  void setBackgroundColor(const mrv::Color &color);
  mrv::Color backgroundColor() const { return background_; }

  // Off (the default): every graph shown gets the viewer's look (see Look.h) and the density
  // draws edges with the even profile. On: the splatting panel keeps the plug-in's own defaults
  // (a new panel's settings; switching it on resets the panel to them) and edges are drawn as
  // the plug-in draws them.
  void setPanelDefaults(bool on);
  bool panelDefaults() const { return panelDefaults_; }
  // Gives the splatting panel the look for the graph as it is framed now; the mapping follows at
  // the next frame the splatting draws, unless a setting changes first.
  void applyLook();
  // While the look waits for a frame to choose its mapping, or for the frame that shows it.
  bool lookPending() const { return lookMappingPending_ || lookRedrawPending_; }
  // Where the overlay legend sits: clear of the scatter plot's axes in that view.
  LegendCorner legendCorner() const;

  // Loads a file in the background with a progress dialog; on failure shows one message box
  // with the reader's message and keeps the current graph.
  void openGraph(const QString &path, const QString &nodesFile = QString());
  GraphLoadJob *pendingLoad() const { return load_.get(); }

  // The legend shows only while the splatting draws; the mode says where.
  void setLegendMode(LegendMode mode);
  // Whether a slow view previews navigation with its last frame (on by default).
  void setNavigationPreview(bool on);
  bool navigationPreview() const { return navigationPreview_; }
  // Whether the splatting is computed by the CPU engine rather than the OpenGL passes (View >
  // Engine); kept for every interactor the window installs.
  void setCpuEngine(bool on);
  bool cpuEngine() const { return cpuEngine_; }
  // The CPU engine's threads (0: one a core), for the splatting shown and those made later.
  void setCpuThreads(unsigned threads);
  LegendMode legendMode() const { return legendMode_; }
  // The overlay's place over the view (a container of the legend's window) and its content.
  QWidget *legendOverlay() const { return overlay_; }
  const LegendContent &overlayContent() const;
  Legend *dockedLegend() const { return dockedLegend_; }
  QDockWidget *legendDock() const { return legendDock_; }
  // What the legend shows for the splatting's last frame (invalid without one).
  LegendContent currentLegendContent() const;

  // The last hover read-back; the status bar shows it while it belongs to the latest frame.
  const HoverSample &hoverSample() const { return hover_; }

  // Draws a frame and writes its field as BASE.npy (float32 (H, W, 4), top row first, as the
  // dump's field.npy) and the view as BASE.png, BASE being path without a ".npy" suffix. Returns
  // an error message, or an empty string on success.
  QString exportField(const QString &path);

  // Bundles the shown layout's edges in the view's GL context, with a progress dialog that can
  // cancel when interactive; on success the bends replace the edges' own, otherwise nothing
  // changes. The view redraws. observe, when given, is told each iteration done (of the total).
  mrv::BundlingResult bundleEdges(const mrv::BundlingParameters &parameters, bool interactive,
                                  const std::function<void(int, int)> &observe = {});
  // Makes every edge straight again.
  void straightenEdges();
  // What the bundling dialog offers: the last parameters run.
  const mrv::BundlingParameters &bundlingParameters() const { return bundling_; }
  // Writes every edge's polyline of the shown layout as JSON; returns an error or an empty string.
  QString exportBends(const QString &path, int *exitCode = nullptr);
  // The weight the splatting sums, by property name; empty or "none" counts elements. Only a
  // numeric property of the splatted elements is accepted: otherwise returns an error naming it
  // and the choices, and keeps the current weight.
  QString setWeight(const QString &name);
  QString weight() const { return weight_; }
  // The weights the Weight control offers for the graph and the splatted elements (besides none).
  QStringList weightChoices() const;

  QString statusText() const;
  // The window as shown, with the view's OpenGL image composited in.
  QImage grabWindow();

Q_SIGNALS:
  // After a background load ended, whatever its outcome.
  void loadFinished();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  struct InteractorEntry {
    QString name;
    std::unique_ptr<mrv::Interactor> interactor;
  };

  void buildMenus();
  void createView();
  void destroyView();
  void createInteractors();
  void destroyInteractors();
  void refreshAxisChoices();
  // Fits the view to the frame; without one to the whole graph, or while edges are splatted
  // (and View > Fit all was not asked for) to the nodes that have edges.
  void fitView();
  void onFrameDrawn(bool interactorDrew);
  // The density's drawing option of the look on the view's graph composite.
  void applyDrawingOptions();
  // The summed length in view pixels of the shown graph's edges.
  double edgeLengthInPixels() const;
  // The median width in view pixels of the shown graph's edges as the density draws them.
  double typicalEdgeWidthPixels() const;
  // Fills the Weight control for the current graph, interactor and kind of element, dropping a
  // weight they no longer offer, and gives the splatting the weight.
  void refreshWeightChoices();
  bool splattingEdges() const;
  void updateStatus();
  void updateLegend();
  void placeOverlay();
  void createOverlay();
  // Reads the field under a mouse position of the view (once per call) into hover_.
  void sampleHover(const QPoint &pos);
  void clearHover();
  void onExportField();
  void onBundleEdges();
  mrv::LayoutProperty *shownLayout() const;
  void showPanel(QWidget *panel);
  // The settings dock's width for the window's size.
  int panelDockWidth() const;
  void showError(const QString &title, const QString &message);
  void onLoadFinished();
  void onOpen();
  void onSaveImage();
  void onBackground();
  void onAxisChosen();
  QString defaultInteractorName() const;

  std::unique_ptr<mrv::Graph> graph_;
  QString graphName_;
  ViewKind kind_ = ViewKind::NodeLink;
  std::unique_ptr<mrv::GlMainView> view_;
  std::vector<InteractorEntry> interactors_;
  int current_ = -1;
  // Once the user or the command line picked one (even none), a new graph keeps that choice.
  bool interactorChosen_ = false;
  QString wantedX_, wantedY_;
  QStringList axisChoices_;
  QString weight_;
  QSize viewSize_;
  // Refit the graph when the view's size changes, until the user navigates.
  bool autoFit_ = true;
  // View > Fit all: every node in the picture, isolated ones too.
  bool fitAll_ = false;
  bool panelDefaults_ = false;
  // Set while the look changes the panel, whose announcements are then not the user's.
  bool applyingLook_ = false;
  bool lookMappingPending_ = false, lookRedrawPending_ = false;
  // The widget's frame count when the look was applied: the mapping needs a later frame.
  unsigned long long lookFrame_ = 0;
  QAction *lookAction_ = nullptr;
  QAction *panelDefaultsAction_ = nullptr;
  QLabel *axesNote_ = nullptr;
  std::optional<mrv::BoundingBox> frame_;
  mrv::Color background_ = mrv::Color(255, 255, 255, 255);
  std::unique_ptr<GraphLoadJob> load_;

  QWidget *viewHolder_ = nullptr;
  QVBoxLayout *viewLayout_ = nullptr;
  QToolBar *interactorBar_ = nullptr;
  QActionGroup *interactorGroup_ = nullptr;
  QAction *plainAction_ = nullptr;
  QToolBar *axesBar_ = nullptr;
  QComboBox *xAxisCombo_ = nullptr;
  QComboBox *yAxisCombo_ = nullptr;
  QToolBar *weightBar_ = nullptr;
  QComboBox *weightCombo_ = nullptr;
  QMetaObject::Connection panelConnection_;
  QDockWidget *panelDock_ = nullptr;
  QLabel *placeholder_ = nullptr;
  QAction *nodeLinkAction_ = nullptr;
  QAction *scatterAction_ = nullptr;
  QLabel *countsLabel_ = nullptr;
  QLabel *frameLabel_ = nullptr;
  QLabel *rangeLabel_ = nullptr;
  QLabel *hoverLabel_ = nullptr;
  QAction *exportAction_ = nullptr;

  LegendMode legendMode_ = LegendMode::Overlay;
  bool navigationPreview_ = true;
  bool cpuEngine_ = false;
  unsigned cpuThreads_ = 0;
  QAction *glEngineAction_ = nullptr, *cpuEngineAction_ = nullptr;
  QAction *navigationPreviewAction_ = nullptr;
  QAction *legendActions_[3] = {nullptr, nullptr, nullptr};
  // A window container, child of the OpenGL widget and deleted with it, holding overlayWindow_.
  QPointer<QWidget> overlay_;
  LegendWindow *overlayWindow_ = nullptr;
  Legend *dockedLegend_ = nullptr;
  QDockWidget *legendDock_ = nullptr;
  HoverSample hover_;
  mrv::BundlingParameters bundling_;
};

} // namespace splat
