// The error script: the numbered message texts of the current language.
#pragma once

constexpr int ERRSC_TEXTS = 440;
constexpr int ERRSC_TEXT_LEN = 200;

// The stored text of an index ("" when there is none).
const char* errscGetText(int index);
// Stores one text (the script reader fills the table through this).
void errscSetText(int index, const char* text);
void errscClear();
