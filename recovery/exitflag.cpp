#include "exitflag.h"

#include <QFile>

#include <sys/wait.h>

#include "qpath.h"
#include "platform/shell.h"

namespace {
constexpr int kNotRun = 127;

}  // namespace

void runWithExitFlag(const std::vector<std::string>& argv, const QString& flagFile) {
  const int status = platform::run(argv);
  const int code = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : kNotRun;
  QFile flag(mappedPath(flagFile));
  if (flag.open(QIODevice::WriteOnly | QIODevice::Truncate)) flag.write(QByteArray::number(code) + "\n");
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
  flag.remove();
  return first == "0";
}
