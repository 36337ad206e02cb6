// The instrument's event log as the recovery program keeps it up: garbage
// bytes stripped, the newest lines loaded and written back. The log is
// written by the main application and may hold anything a crash left.
#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "eventlog.h"
#include "fuzzinput.h"
#include "platform/paths.h"

namespace {

const char* const kLog = "/korvale/Log.csv";

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "event log upkeep: %s\n", why);
  std::abort();
}

// The lines the upkeep must keep: the input without its high bytes, cut at
// newlines, each without one trailing CR, the newest kEventLogMaxLines.
QList<QByteArray> expectedLines(const std::uint8_t* data, std::size_t size) {
  QByteArray text;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] < 0x80) text += char(data[i]);
  QList<QByteArray> lines = text.split('\n');
  if (text.endsWith('\n') || text.isEmpty()) lines.removeLast();
  for (QByteArray& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  if (lines.size() > kEventLogMaxLines) lines = lines.mid(lines.size() - kEventLogMaxLines);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzRoot();
  fuzzWriteFile(kLog, data, size);
  EventLog log;
  if (!log.ClearGarbageChars()) fail("the log could not be rewritten");
  log.Load();

  const QList<QByteArray> expected = expectedLines(data, size);
  if (log.GetStringSize() != expected.size()) fail("wrong number of lines kept");
  for (int i = 0; i < log.GetStringSize(); ++i)
    if (log.GetMsgString(i).toUtf8() != expected[i]) fail("a kept line differs from the log's");

  QFile saved(QString::fromStdString(platform::path(kLog)));
  if (!saved.open(QIODevice::ReadOnly)) fail("the log is gone");
  const QByteArray content = saved.readAll();
  if (std::any_of(content.begin(), content.end(), [](char c) { return (unsigned char)c >= 0x80; }))
    fail("garbage bytes left in the log");
  if (content.count('\n') != expected.size()) fail("the saved log has the wrong number of lines");
  return 0;
}
