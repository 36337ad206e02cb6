// The recovery program, headless for now: brings up the hardware, then runs
// the upgrade engine's thread until it ends.
#include <QCoreApplication>

#include "hal_kdevice.h"
#include "upgrade.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  KDeviceHal hal;
  if (init_kdevice()) hal.SetFanCtrl(1);
  if (keypad_map_init() == 0) hal.SetDefaultKeyMapMatrix();
  hal.SystemGetModel();
  UpgradePrivate engine;
  QObject::connect(&engine, &QThread::finished, &app, &QCoreApplication::quit);
  engine.start();
  return app.exec();
}
