// The error script's numbered texts of the current language.
#include "errorscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/scriptfile.h"

namespace {
char _errscTexts[ERRSC_TEXTS][ERRSC_TEXT_LEN + 1];
// Counts stored records, not distinct indexes: a repeated index overwrites its text but is counted
// again.
int _errscStored = 0;
}  // namespace

int errscInit(const char* instrumentPath, int language) {
  // Clearing first means that a script which cannot be opened leaves empty texts, not those of the
  // previous language.
  errscClear();
  return menuscReadScript(instrumentPath, language, errscDecodeScript) ? 1 : 0;
}

void errscDecodeScript(const char* record) {
  if (!record || std::strstr(record, "//") || _errscStored >= ERRSC_TEXTS) return;
  const char* bracket = std::strchr(record, ']');
  if (!bracket) return;
  // For a record 12]Low battery and CR LF, the part before the bracket gives index 12 and the text
  // runs up to the CR. A text of 200 characters or more is refused, and one without a CR is stored
  // empty.
  const long index = std::strtol(std::string(record, bracket).c_str(), nullptr, 10);
  if (index < 0 || index >= ERRSC_TEXTS) {
    std::printf("error! script index %ld\r\n", index);
    return;
  }
  const char* text = bracket + 1;
  const char* cr = std::strchr(text, '\r');
  if (cr && cr - text >= ERRSC_TEXT_LEN) {
    std::printf("error! script strlen %d\r\n", int(cr - text));
    return;
  }
  const std::string stored = cr ? std::string(text, cr) : std::string();
  errscSetText(int(index), stored.c_str());
  ++_errscStored;
}

const char* errscGetText(int index) {
  if (index < 0 || index >= ERRSC_TEXTS) return "";
  return _errscTexts[index];
}

void errscSetText(int index, const char* text) {
  if (index < 0 || index >= ERRSC_TEXTS || !text) return;
  // strncpy writes no terminator when the text fills the whole length, so the next line sets it.
  std::strncpy(_errscTexts[index], text, ERRSC_TEXT_LEN);
  _errscTexts[index][ERRSC_TEXT_LEN] = '\0';
}

void errscClear() {
  std::memset(_errscTexts, 0, sizeof _errscTexts);
  _errscStored = 0;
}
