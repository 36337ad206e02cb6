/*
 * Cleans and trims the event log by reading the whole file into memory and writing it back through
 * replaceFileAtomically. Load fills the line list and hands it to Save, which applies the line
 * limit, so loading also rewrites the file.
 */
#include "eventlog.h"

#include <QFile>

#include "platform/paths.h"
#include "platform/replacefile.h"

namespace {

QString logPath() { return QString::fromStdString(platform::path("/korvale/Log.csv")); }

}  // namespace

bool replaceFileAtomically(const QString& file, const QByteArray& content) {
  return platform::replaceFile(file.toStdString(), content.constData(), std::size_t(content.size())) ==
         platform::Replaced::kWritten;
}

bool EventLog::ClearGarbageChars() {
  QFile in(logPath());
  // No log means nothing to clean, which counts as success.
  if (!in.exists()) return true;
  if (!in.open(QIODevice::ReadOnly)) return false;
  QByteArray kept = in.readAll();
  in.close();
  // Multi-byte UTF-8 characters vanish whole, since each of their bytes is 0x80 or more.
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
    // Newline first, then carriage return: "a\r\n" becomes "a", and Save writes it back as "a\n".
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
