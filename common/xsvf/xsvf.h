// The XSVF player: plays a file through a JTAG port, command by command, and
// stops at the first error.
#pragma once

#include "xsvf/port.h"

// TAP states by their XSVF codes.
enum : unsigned char {
  XTAPSTATE_RESET = 0,
  XTAPSTATE_RUNTEST = 1,
  XTAPSTATE_SELECTDR = 2,
  XTAPSTATE_CAPTUREDR = 3,
  XTAPSTATE_SHIFTDR = 4,
  XTAPSTATE_EXIT1DR = 5,
  XTAPSTATE_PAUSEDR = 6,
  XTAPSTATE_EXIT2DR = 7,
  XTAPSTATE_UPDATEDR = 8,
  XTAPSTATE_SELECTIR = 9,
  XTAPSTATE_CAPTUREIR = 10,
  XTAPSTATE_SHIFTIR = 11,
  XTAPSTATE_EXIT1IR = 12,
  XTAPSTATE_PAUSEIR = 13,
  XTAPSTATE_EXIT2IR = 14,
  XTAPSTATE_UPDATEIR = 15,
};

// Command bytes.
enum : unsigned char {
  XCOMPLETE = 0,
  XTDOMASK = 1,
  XSIR = 2,
  XSDR = 3,
  XRUNTEST = 4,
  XREPEAT = 7,
  XSDRSIZE = 8,
  XSDRTDO = 9,
  XSETSDRMASKS = 10,
  XSDRINC = 11,
  XSDRB = 12,
  XSDRC = 13,
  XSDRE = 14,
  XSDRTDOB = 15,
  XSDRTDOC = 16,
  XSDRTDOE = 17,
  XSTATE = 18,
  XENDIR = 19,
  XENDDR = 20,
  XSIR2 = 21,
  XCOMMENT = 22,
  XWAIT = 23,
  XLASTCMD = 24,
};

// Results. A file that ends before XCOMPLETE gives XSVF_ERROR_UNKNOWN.
enum {
  XSVF_ERROR_NONE = 0,
  XSVF_ERROR_UNKNOWN = 1,
  XSVF_ERROR_TDOMISMATCH = 2,
  XSVF_ERROR_MAXRETRIES = 3,
  XSVF_ERROR_ILLEGALCMD = 4,
  XSVF_ERROR_ILLEGALSTATE = 5,
  XSVF_ERROR_DATAOVERFLOW = 6,
};

// Plays the port's file from its current position; the error code, 0 when
// XCOMPLETE was reached without error.
int xsvfExecute(xsvf::Port& port);
// A fresh player state: the TAP is driven to Test-Logic-Reset.
void FpgaReset(xsvf::Port& port);
