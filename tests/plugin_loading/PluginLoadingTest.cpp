// Loading the plug-in folder into a process that is not linked with the plug-in library: only
// the library's own static registration can make its two names known.
#include "mrv/Interactor.h"
#include "mrv/PluginLister.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

namespace {

// Taken before main: true if the library came in with the test binary's own dependencies.
const bool linkedIntoTheBinary = dlopen("libGraphSplattingInteractor.so", RTLD_LAZY | RTLD_NOLOAD) != nullptr;

TEST(PluginLoading, TheFolderRegistersBothNamesFromALibraryNotLinkedIn) {
  ASSERT_FALSE(linkedIntoTheBinary) << "this test needs a binary that does not link the plug-in";
  auto *lister = mrv::PluginLister::instance();
  EXPECT_GE(mrv::PluginLister::loadPluginsFromDir(SPLAT_PLUGIN_DIR), 1u);
  for (const std::string name : {"GraphSplattingInteractor", "ScatterPlotSplatting"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(lister->pluginExists(name));
    const auto *prototype = dynamic_cast<const mrv::Interactor *>(lister->pluginInformation(name));
    ASSERT_NE(prototype, nullptr) << "registered, but not as an interactor";
    EXPECT_EQ(prototype->name(), name);
    EXPECT_EQ(QFileInfo(QString::fromStdString(lister->plugins().at(name).library)).fileName(),
              "libGraphSplattingInteractor.so");
  }
  // The wrapper finds its delegate through the registry the loading filled.
  std::unique_ptr<mrv::Interactor> wrapper(
      dynamic_cast<mrv::Interactor *>(lister->createPlugin("ScatterPlotSplatting")));
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->group(), "Visualization");
}

} // namespace
