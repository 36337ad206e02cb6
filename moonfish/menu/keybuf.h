// The numeric entry buffer that typed digits fill, and the hard-key mode of
// the multiple keys.
#pragma once

// Entry buffer: characters it holds besides the terminator.
constexpr int KEYPAD_BUF_MAX = 15;

void keypadHardKeysOn();
void keypadHardKeysOff();
bool keypadHardKeys();

// Entry buffer: appends return 1, or -1 when the buffer is full.
int keypadBufAppend(char c);
void keypadBufSet(const char* text);
void keypadBufBackspace();
void keypadBufClear();
// The typed text; nullptr when empty.
const char* keypadBufGet();
int keypadBufLength();
