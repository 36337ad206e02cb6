#include "keysound.h"

#include "platform/paths.h"

#ifdef RECOVERY_HAS_MULTIMEDIA
#include <QCoreApplication>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>
#endif

namespace {
const char* const kKeySound = "/korvale/sound/sound_key.wav";
}

void playKeySound() {
#ifdef RECOVERY_HAS_MULTIMEDIA
  // One effect, owned by the application so that it goes before Qt does.
  static QPointer<QSoundEffect> effect;
  if (!effect) {
    effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(QUrl::fromLocalFile(QString::fromStdString(platform::path(kKeySound))));
  }
  effect->play();
#else
  (void)kKeySound;
#endif
}
