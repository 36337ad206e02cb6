#include "eventlog.h"

#include <QFile>
#include <QSaveFile>

#include "platform/paths.h"

namespace {

QString logPath() { return QString::fromStdString(platform::path("/korvale/Log.csv")); }

}  // namespace

bool replaceFileAtomically(const QString& file, const QByteArray& content) {
  QSaveFile out(file);
  // QSaveFile writes beside the file, syncs it and renames it over the old one.
  if (!out.open(QIODevice::WriteOnly)) return false;
  if (out.write(content) != content.size()) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

bool EventLog::ClearGarbageChars() {
  QFile in(logPath());
  if (!in.exists()) return true;
  if (!in.open(QIODevice::ReadOnly)) return false;
  QByteArray kept = in.readAll();
  in.close();
  kept.erase(std::remove_if(kept.begin(), kept.end(), [](char c) { return (unsigned char)c >= 0x80; }),
             kept.end());
  return replaceFileAtomically(logPath(), kept);
}

void EventLog::Load() {
  QFile in(logPath());
  if (!in.open(QIODevice::ReadOnly)) return;
  lines_.clear();
  while (!in.atEnd()) {
    QByteArray line = in.readLine();
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    lines_.append(QString::fromUtf8(line));
  }
  in.close();
  Save();
}

bool EventLog::Save() {
  while (lines_.size() > kEventLogMaxLines) lines_.removeFirst();
  QByteArray content;
  for (const QString& line : lines_) content += line.toUtf8() + '\n';
  return replaceFileAtomically(logPath(), content);
}
