// The viewer's edge bundling: the parameter dialog, the run with its progress dialog, undoing
// it, and the polylines' export.
#include "app/MainWindow.h"
#include "core/AtomicWrite.h"
#include "core/BendsJson.h"

#include "mrv/GlGraphComposite.h"
#include "mrv/GlGraphInputData.h"
#include "mrv/GlMainView.h"
#include "mrv/GlMainWidget.h"
#include "mrv/GlScene.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

namespace splat {

namespace {

// The parameter panel: one control per parameter, named after it, starting from `p`.
class BundlingDialog : public QDialog {
public:
  // The controls take the dialog as parent, so Qt deletes them with it. Each box clamps its
  // starting value to its own range, so parameters() can differ from `p` even when the user
  // changes nothing.
  BundlingDialog(const mrv::BundlingParameters &p, const QStringList &weights, QWidget *parent)
      : QDialog(parent), initial_(p) {
    setWindowTitle(tr("Bundle edges"));
    auto *form = new QFormLayout(this);
    iterations_ = intBox("iterations", 1, 100, p.iterations);
    smoothPasses_ = intBox("smooth-passes", 0, 20, p.smoothPasses);
    resolution_ = intBox("resolution", 16, 4096, p.resolution);
    kernel_ = realBox("kernel", 0.001, 0.5, 0.01, p.kernel, 3);
    decay_ = realBox("decay", 0.05, 1.0, 0.05, p.decay, 2);
    step_ = realBox("step", 0.0, 1.0, 0.05, p.step, 2);
    smoothing_ = realBox("smoothing", 0.0, 1.0, 0.05, p.smoothing, 2);
    spacing_ = realBox("spacing", 1.0, 100.0, 1.0, p.spacing, 1);
    simplify_ = realBox("simplify", 0.0, 10.0, 0.05, p.simplify, 2);
    weight_ = new QComboBox(this);
    weight_->setObjectName("weight");
    weight_->addItem(tr("(none)"));
    weight_->addItems(weights);
    // A combo box that is not editable ignores a text it has no item for, so a weight remembered
    // from a graph with other properties falls back to "(none)".
    if (!p.weight.empty()) weight_->setCurrentText(QString::fromStdString(p.weight));
    form->addRow(tr("Iterations"), iterations_);
    form->addRow(tr("Initial kernel (fraction of the view)"), kernel_);
    form->addRow(tr("Kernel decay per iteration"), decay_);
    form->addRow(tr("Step (fraction of the kernel)"), step_);
    form->addRow(tr("Smoothing"), smoothing_);
    form->addRow(tr("Smoothing passes"), smoothPasses_);
    form->addRow(tr("Sample spacing (pixels)"), spacing_);
    form->addRow(tr("Simplification tolerance (pixels, 0: keep every sample)"), simplify_);
    form->addRow(tr("Density grid (cells)"), resolution_);
    form->addRow(tr("Edge weights"), weight_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Bundle"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
  }

  // Parameters without a control here (threads, splat path) keep the values the panel started from.
  mrv::BundlingParameters parameters() const {
    mrv::BundlingParameters p = initial_;
    p.iterations = iterations_->value();
    p.smoothPasses = smoothPasses_->value();
    p.resolution = resolution_->value();
    p.kernel = float(kernel_->value());
    p.decay = float(decay_->value());
    p.step = float(step_->value());
    p.smoothing = float(smoothing_->value());
    p.spacing = float(spacing_->value());
    p.simplify = float(simplify_->value());
    // Item 0 is "(none)", so the index decides rather than the text: index 0 gives an empty
    // weight, index 1 the first property name.
    p.weight = weight_->currentIndex() > 0 ? weight_->currentText().toStdString() : std::string();
    return p;
  }

private:
  QSpinBox *intBox(const char *name, int lo, int hi, int v) {
    auto *b = new QSpinBox(this);
    b->setObjectName(name);
    // The range goes in before the value because setValue clamps to the current range: a new spin
    // box stops at 99, so a resolution of 512 would become 99.
    b->setRange(lo, hi);
    b->setValue(v);
    return b;
  }
  QDoubleSpinBox *realBox(const char *name, double lo, double hi, double step, double v, int decimals) {
    auto *b = new QDoubleSpinBox(this);
    b->setObjectName(name);
    // Decimals come first because the box rounds its range and value to them: at Qt's default of
    // two, the kernel's lower bound of 0.001 would become 0.00.
    b->setDecimals(decimals);
    b->setRange(lo, hi);
    b->setSingleStep(step);
    b->setValue(v);
    return b;
  }

  mrv::BundlingParameters initial_;
  QSpinBox *iterations_, *smoothPasses_, *resolution_;
  QDoubleSpinBox *kernel_, *decay_, *step_, *smoothing_, *spacing_, *simplify_;
  QComboBox *weight_;
};

} // namespace

// Walks from the widget to the layout the view draws with, and gives null when the widget, the
// graph composite or its input data is absent. Callers have to test the result.
mrv::LayoutProperty *MainWindow::shownLayout() const {
  mrv::GlMainWidget *w = glWidget();
  mrv::GlGraphComposite *c = w ? w->getScene()->getGlGraphComposite() : nullptr;
  return c && c->getInputData() ? c->getInputData()->getElementLayout() : nullptr;
}

// Bundles the shown layout's edges. `observe` may be empty; otherwise it gets every progress step,
// with or without the dialog. When `interactive` is false the callback always returns true, so
// such a run cannot be cancelled.
mrv::BundlingResult MainWindow::bundleEdges(const mrv::BundlingParameters &parameters, bool interactive,
                                            const std::function<void(int, int)> &observe) {
  mrv::BundlingResult result;
  mrv::LayoutProperty *layout = shownLayout();
  mrv::GlMainWidget *w = glWidget();
  if (!graph_ || !layout || !w) {
    result.message = "There is no graph to bundle.";
    return result;
  }
  // Stored before the run, so the next dialog starts from these values even if this run is
  // cancelled or refused.
  bundling_ = parameters;
  w->makeCurrent();
  mrv::GlLayer *main = w->getScene()->getLayer("Main");
  // The frame ties the run to the current camera and pixel size: the kernel is a fraction of the
  // view and the spacing is in pixels, so bundling again after a zoom can give other bends.
  const mrv::BundlingFrame frame = mrv::BundlingFrame::of(main->getCamera(), w->widthInPixels(), w->heightInPixels());

  std::unique_ptr<QProgressDialog> progress;
  if (interactive) {
    progress = std::make_unique<QProgressDialog>(tr("Bundling edges…"), tr("Cancel"), 0, parameters.iterations, this);
    progress->setObjectName("bundlingProgress");
    // Events are handled during the run. Window modality keeps the user's input away from the main
    // window meanwhile, while Cancel still works.
    progress->setWindowModality(Qt::WindowModal);
    // Qt otherwise holds a progress dialog back for a few seconds; zero shows it at once.
    progress->setMinimumDuration(0);
  }
  result = mrv::bundleEdges(*graph_, *layout, frame, parameters, [&](int done, int total) {
    if (observe) observe(done, total);
    if (!progress) return true;
    progress->setMaximum(total);
    progress->setValue(done);
    QApplication::processEvents();
    // A repaint in between may have made another context current.
    w->makeCurrent();
    return !progress->wasCanceled();
  });
  // Hides the dialog before the redraw, also when the run stopped short of its maximum and the
  // dialog did not reset itself.
  if (progress) progress->reset();
  if (result.status == mrv::BundlingResult::Done) {
    // Moved, not copied: at a million edges the bends are most of the run's memory.
    mrv::applyBends(*layout, std::move(result));
    w->draw(true);
  }
  statusBar()->showMessage(QString::fromStdString(result.message), 10000);
  return result;
}

// Clears the bends rather than restoring those the layout had before a bundling.
void MainWindow::straightenEdges() {
  if (mrv::LayoutProperty *layout = shownLayout()) layout->clearEdgeBends();
  if (mrv::GlMainWidget *w = glWidget()) w->draw(true);
}

void MainWindow::onBundleEdges() {
  if (!graph_) return;
  QStringList weights;
  for (const std::string &name : graph_->getPropertyNames())
    if (dynamic_cast<mrv::DoubleProperty *>(graph_->getProperty(name))) weights.push_back(QString::fromStdString(name));
  // The dialog offers double properties as weights and starts from the last parameters used;
  // bundleEdges stores the accepted ones for next time.
  BundlingDialog dialog(bundling_, weights, this);
  dialog.setObjectName("bundlingDialog");
  if (dialog.exec() != QDialog::Accepted) return;
  const mrv::BundlingResult r = bundleEdges(dialog.parameters(), true);
  // A cancelled run gets no message box, since the user asked for it.
  if (r.status == mrv::BundlingResult::Refused) showError(tr("Cannot bundle edges"), QString::fromStdString(r.message));
}

// Returns the error text; `exitCode` may be null when the caller has no use for a status.
QString MainWindow::exportBends(const QString &path, int *exitCode) {
  mrv::LayoutProperty *layout = shownLayout();
  if (!graph_ || !layout) {
    if (exitCode) *exitCode = 1;
    return QStringLiteral("there is no graph to export");
  }
  // The JSON goes out through the `write` callback, so the polylines need not be gathered into one
  // string here first.
  const WriteStatus s = writeFileAtomicallyStreamed(
      path, [&](const ByteWriter &write) { writeBendsJson(*graph_, *layout, write); });
  if (exitCode) *exitCode = s.exitCode();
  return s.error;
}

} // namespace splat
