// splat-view: the graph splatting viewer and headless renderer.
#include "app/App.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstring>
#include <iostream>

int main(int argc, char **argv) {
  // Help needs no display: answer it before a GUI application tries to open one.
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-help")) {
      QCoreApplication app(argc, argv);
      QCoreApplication::setApplicationName("splat-view");
      return splat::runCommandLine(QCoreApplication::arguments(), std::cout, std::cerr);
    }
  QApplication app(argc, argv);
  QApplication::setApplicationName("splat-view");
  return splat::runCommandLine(QApplication::arguments(), std::cout, std::cerr);
}
