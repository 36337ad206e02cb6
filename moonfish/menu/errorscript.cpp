/*
 * Keeps numbered message texts in a fixed table, cutting long ones to fit; a bad index is ignored
 * when storing and reads as empty text.
 */
#include "errorscript.h"

#include <cstring>

namespace {
char _errscTexts[ERRSC_TEXTS][ERRSC_TEXT_LEN + 1];
}

const char* errscGetText(int index) {
  if (index < 0 || index >= ERRSC_TEXTS) return "";
  return _errscTexts[index];
}

void errscSetText(int index, const char* text) {
  if (index < 0 || index >= ERRSC_TEXTS || !text) return;
  std::strncpy(_errscTexts[index], text, ERRSC_TEXT_LEN);
  _errscTexts[index][ERRSC_TEXT_LEN] = '\0';
}

void errscClear() { std::memset(_errscTexts, 0, sizeof _errscTexts); }
