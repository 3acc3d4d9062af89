// Registration, identity and delegation of the two interactor plug-ins.
#include "support/TestGuards.h"

#include "GraphSplattingInteractor.h"
#include "GraphSplattingInteractorComponent.h"
#include "GraphSplattingInteractorConfigWidget.h"

#include "mrv/MouseNKeysNavigator.h"
#include "mrv/PluginLister.h"

#include <QAction>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct IdentityRow {
  const char *name, *author, *date, *info, *release, *morvaneRelease, *group, *compatibleView;
};

// Every test gets the registry the library's loading made, whatever the one before it did.
class PluginEntry : public ::testing::Test {
  testsupport::RegistryGuard registry_;
};

std::unique_ptr<mrv::Interactor> create(const std::string &name) {
  return std::unique_ptr<mrv::Interactor>(
      dynamic_cast<mrv::Interactor *>(mrv::PluginLister::instance()->createPlugin(name)));
}

TEST_F(PluginEntry, IdentityTableAndExactCompatibility) {
  const IdentityRow rows[] = {
      {"GraphSplattingInteractor", "Morvane Team", "21/10/2009", "Graph Splatting", "1.1", "5.2.0", "Visualization",
       "Node Link Diagram view"},
      {"ScatterPlotSplatting", "Morvane Team", "02/04/09", "Scatter Plot splatting", "1.1", "5.2.0", "Visualization",
       "Scatter Plot 2D view"},
  };
  const std::string views[] = {"Node Link Diagram view", "Scatter Plot 2D view"};
  for (const IdentityRow &r : rows) {
    SCOPED_TRACE(r.name);
    auto p = create(r.name);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name(), r.name);
    EXPECT_EQ(p->author(), r.author);
    EXPECT_EQ(p->date(), r.date);
    EXPECT_EQ(p->info(), r.info);
    EXPECT_EQ(p->release(), r.release);
    EXPECT_EQ(p->morvaneRelease(), r.morvaneRelease);
    EXPECT_EQ(p->group(), r.group);
    EXPECT_EQ(p->priority(), 0u);
    EXPECT_EQ(p->category(), "Interactor");
    for (const std::string &v : views) {
      EXPECT_EQ(p->isCompatible(v), v == r.compatibleView) << v;
      EXPECT_FALSE(p->isCompatible(v + " ")) << "trailing blank";
      EXPECT_FALSE(p->isCompatible(QString::fromStdString(v).toLower().toStdString())) << "case";
      EXPECT_FALSE(p->isCompatible(QString::fromStdString(v).toUpper().toStdString())) << "case";
    }
  }
}

TEST_F(PluginEntry, ConstructBuildsPanelThenNavigatorThenComponent) {
  auto p = create("GraphSplattingInteractor");
  auto *composite = dynamic_cast<mrv::GLInteractorComposite *>(p.get());
  ASSERT_TRUE(composite);
  EXPECT_EQ(p->configurationWidget(), nullptr);
  EXPECT_EQ(p->action()->text(), "Graph Splatting");
  EXPECT_FALSE(p->action()->icon().isNull());
  p->construct();
  EXPECT_NE(dynamic_cast<GraphSplattingInteractorConfigWidget *>(p->configurationWidget()), nullptr);
  ASSERT_EQ(composite->components().size(), 2u);
  EXPECT_NE(dynamic_cast<mrv::MouseNKeysNavigator *>(composite->components().front()), nullptr);
  EXPECT_NE(dynamic_cast<mrv::GraphSplattingInteractorComponent *>(composite->components().back()), nullptr);
}

// Counts the delegates the wrappers create.
struct CountingFactory : mrv::FactoryInterface {
  int created = 0;
  mrv::Plugin *createPluginObject(mrv::PluginContext *c) override {
    ++created;
    return new mrv::GraphSplattingInteractor(c);
  }
};

TEST_F(PluginEntry, WrapperCreatesItsDelegateOnlyWhenForwarding) {
  CountingFactory factory;
  mrv::PluginLister::unregisterPlugin("GraphSplattingInteractor");
  mrv::PluginLister::registerPluginAs("GraphSplattingInteractor", &factory);
  factory.created = 0;
  {
    mrv::ScatterPlotSplatting a(nullptr), b(nullptr);
    EXPECT_EQ(a.name(), "ScatterPlotSplatting");
    EXPECT_EQ(a.date(), "02/04/09");
    EXPECT_TRUE(a.isCompatible("Scatter Plot 2D view"));
    EXPECT_EQ(factory.created, 0) << "identity calls must not create the delegate";
    EXPECT_EQ(a.group(), "Visualization");
    EXPECT_EQ(factory.created, 1);
    EXPECT_EQ(a.priority(), 0u);
    EXPECT_EQ(factory.created, 1) << "the delegate is kept";
    EXPECT_EQ(b.priority(), 0u);
    EXPECT_EQ(factory.created, 2);
    EXPECT_NE(a.getComponent(), b.getComponent());
    EXPECT_EQ(b.configurationWidget(), nullptr);
    b.construct();
    EXPECT_NE(b.configurationWidget(), nullptr);
    EXPECT_EQ(b.configurationWidget(), b.getComponent()->configurationWidget());
    a.construct();
    EXPECT_NE(a.configurationWidget(), b.configurationWidget()) << "each wrapper has its own panel";
  }
}

// A renamed interactor still registered under its old name.
class RenamedInteractor : public mrv::GraphSplattingInteractor {
public:
  RenamedInteractor() : mrv::GraphSplattingInteractor(nullptr) {}
  std::string name() const override { return "SplattingInteractor2"; }
};
struct RenamedFactory : mrv::FactoryInterface {
  mrv::Plugin *createPluginObject(mrv::PluginContext *) override { return new RenamedInteractor; }
};
struct NotAnInteractor : mrv::Plugin {
  std::string name() const override { return "GraphSplattingInteractor"; }
  std::string author() const override { return ""; }
  std::string date() const override { return ""; }
  std::string info() const override { return ""; }
  std::string release() const override { return ""; }
  std::string morvaneRelease() const override { return ""; }
  std::string category() const override { return "Other"; }
  std::string icon() const override { return ""; }
};
struct NotAnInteractorFactory : mrv::FactoryInterface {
  mrv::Plugin *createPluginObject(mrv::PluginContext *) override { return new NotAnInteractor; }
};

TEST(PluginRegistryGuard, PutsBackTheRegistryAsItWas) {
  auto *lister = mrv::PluginLister::instance();
  const mrv::FactoryInterface *real = lister->plugins().at("GraphSplattingInteractor").factory;
  RenamedFactory factory;
  {
    testsupport::RegistryGuard guard;
    mrv::PluginLister::unregisterPlugin("ScatterPlotSplatting");
    mrv::PluginLister::registerPluginAs("GraphSplattingInteractor", &factory);
    mrv::PluginLister::registerPluginAs("AddedByTheTest", &factory);
    ASSERT_EQ(lister->plugins().at("GraphSplattingInteractor").factory, &factory);
  }
  EXPECT_EQ(lister->plugins().at("GraphSplattingInteractor").factory, real);
  EXPECT_TRUE(lister->pluginExists("ScatterPlotSplatting"));
  EXPECT_FALSE(lister->pluginExists("AddedByTheTest"));
}

TEST_F(PluginEntry, DeprecatedNameWarnsWithTheExactText) {
  RenamedFactory factory;
  mrv::PluginLister::unregisterPlugin("GraphSplattingInteractor");
  mrv::PluginLister::registerPluginAs("GraphSplattingInteractor", &factory);
  testsupport::WarningCapture captured;
  {
    mrv::ScatterPlotSplatting wrapper(nullptr);
    ASSERT_NE(wrapper.getComponent(), nullptr);
    EXPECT_EQ(wrapper.getComponent()->name(), "SplattingInteractor2");
  }
  EXPECT_EQ(captured.text(), "Warning: 'GraphSplattingInteractor' is a deprecated plugin name. Use "
                            "'SplattingInteractor2' instead.\n");
}

TEST_F(PluginEntry, ForwardingWithoutADelegateIsHarmless) {
  NotAnInteractorFactory factory;
  mrv::PluginLister::unregisterPlugin("GraphSplattingInteractor");
  mrv::PluginLister::registerPluginAs("GraphSplattingInteractor", &factory);
  mrv::ScatterPlotSplatting wrapper(nullptr);
  EXPECT_EQ(wrapper.getComponent(), nullptr);
  EXPECT_EQ(wrapper.configurationWidget(), nullptr);
  EXPECT_EQ(wrapper.action(), nullptr);
  EXPECT_EQ(wrapper.view(), nullptr);
  EXPECT_EQ(wrapper.priority(), 0u);
  EXPECT_EQ(wrapper.group(), "");
  wrapper.construct();
  wrapper.setView(nullptr);
  wrapper.install(nullptr);
  wrapper.uninstall();
  wrapper.undoIsDone();
  EXPECT_EQ(wrapper.getComponent(), nullptr) << "the next call looks again and still finds nothing";
}

TEST_F(PluginEntry, IconResourceIs128SquareWithoutAlpha) {
  QImage icon(":/i_graph_splatting.png");
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.width(), 128);
  EXPECT_EQ(icon.height(), 128);
  EXPECT_FALSE(icon.hasAlphaChannel());
}

} // namespace
