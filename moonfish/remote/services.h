// The unframed services of the PC serial port, run by the main loop: text
// command lines ("VEE,COMMAND,argument" ended by CR or LF) and single-byte
// commands while the remote-serial mode is on. Both drain the PC ring.
//
// Threads: main thread only.
#pragma once

constexpr double REMOTE_APP_VERSION = 3.101;
constexpr int REMOTE_LINE_MAX = 500;

// 1 when a line was executed, else 0 (no complete line yet).
int textCommandService();
// 1 while a two-byte command waits for its second byte, else 0.
int binaryCommandService();
