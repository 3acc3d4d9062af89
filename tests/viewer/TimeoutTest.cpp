// The one bound of a headless run: loading and layout included, the stage named when it ends.
#include "AppTestSupport.h"

#include <QFileInfo>

namespace {

TEST(Timeout, ALayoutThatOutlastsTheBoundEndsTheRunNamingTheStage) {
  // An edge list without positions, large enough for a layout of many seconds (DrL's range).
  QByteArray edges("source,target\n");
  const unsigned n = 9000;
  for (unsigned i = 0; i < n; ++i) edges += QByteArray::number(i) + "," + QByteArray::number((i * 7919u + 13u) % n) + "\n";
  QTemporaryDir dir;
  apptest::writeFile(dir.filePath("big.csv"), edges);
  const QString png = dir.filePath("v.png");
  // The bound leaves reading time even in a sanitizer build on a busy machine; the layout
  // alone takes several times longer.
  const apptest::RunResult r = apptest::run({dir.filePath("big.csv"), "--size", "40x30", "--timeout", "4", "--render", png});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("--timeout 4: gave up after"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("loading big.csv (Computing layout"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(QFileInfo::exists(png));
}

} // namespace
