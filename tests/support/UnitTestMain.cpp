// Entry point of the tests that need no display: a QCoreApplication only, so that a test that
// reaches for a window, a font or a GL context fails here instead of passing under X.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
