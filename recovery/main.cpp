// The recovery program: a full-screen window on the instrument's 800 x 480
// display where the user picks an upgrade package and watches it install.
#include <QApplication>
#include <QCursor>

#include "gui.h"

int main(int argc, char** argv) {
  prepareDisplay();
  QApplication app(argc, argv);
  QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  MainWindow window;
  window.show();
  GUI gui;
  gui.SetMainWindows(&app);
  return app.exec();
}
