/*
 * Carries a program's exit status through a small file: runWithExitFlag writes the number, and
 * exitFlagSucceeded reads it once and deletes it, so a second check without a new run finds no
 * file and reports failure.
 */
#include "exitflag.h"

#include <QFile>

#include <sys/wait.h>

#include "eventlog.h"
#include "qpath.h"
#include "platform/replacefile.h"
#include "platform/shell.h"

namespace {
constexpr int kNotRun = 127;

}  // namespace

void runWithExitFlag(const std::vector<std::string>& argv, const QString& flagFile) {
  const int status = platform::run(argv);
  // A program ended by a signal has no exit code and is recorded as 127, like one that never
  // started. Exit code 2 is written as "2\n".
  const int code = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : kNotRun;
  // Written whole: a flag cut short would read as neither success nor failure.
  replaceFileAtomically(mappedPath(flagFile), QByteArray::number(code) + "\n");
}

bool exitFlagSucceeded(const QString& flagFile, const ExitFlagTexts& texts) {
  QFile flag(mappedPath(flagFile));
  if (!flag.exists()) {
    qWarning("%s", texts.missing);
    return false;
  }
  if (!flag.open(QIODevice::ReadOnly)) {
    qWarning("%s", texts.unreadable);
    return false;
  }
  const QByteArray first = flag.readLine().trimmed();
  flag.close();
  platform::removeFile(mappedPath(flagFile).toStdString());
  return first == "0";
}
