// The error script: the numbered message texts of the current language.
#pragma once

constexpr int ERRSC_TEXTS = 440;
constexpr int ERRSC_TEXT_LEN = 200;

// Reads the error script (clearing the table first); 1, or 0 when the file
// cannot be opened.
int errscInit(const char* instrumentPath, int language);
// Stores one converted record "index]text\r\n"; records without "]", with an
// index outside the table or with an over-long text are skipped.
void errscDecodeScript(const char* record);
// The stored text of an index ("" when there is none).
const char* errscGetText(int index);
// Stores one text (the script reader fills the table through this).
void errscSetText(int index, const char* text);
void errscClear();
