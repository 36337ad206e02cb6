// The instrument's event log "/korvale/Log.csv", written by the main
// application: this program strips its non-ASCII bytes and keeps its newest
// 4096 lines. Every rewrite goes through a temporary file and a rename, so
// the log is never missing or half-written.
#pragma once

#include <QString>
#include <QStringList>

constexpr int kEventLogMaxLines = 4096;

class EventLog {
 public:
  // Drops every byte of value 0x80 or more; false when the log could not be rewritten.
  bool ClearGarbageChars();
  // Loads the lines (the newest 4096) and saves them back.
  void Load();
  bool Save();
  QString GetMsgString(int i) const { return lines_.at(i); }
  int GetStringSize() const { return int(lines_.size()); }

 private:
  QStringList lines_;
};

// Replaces a file's content through a synced temporary file beside it and a
// rename; false, with the old file untouched, when any step fails.
bool replaceFileAtomically(const QString& file, const QByteArray& content);
