// The instrument's real-time clock: reading, the clock text, setting it, and
// setting the operating system's time from it.
#pragma once

#include <SDL.h>

// Reads the clock and sets the system time from it ("date -u ..."); 1, or -1
// when the clock cannot be read.
int rtcSyncSystem();
// Writes the clock, then sets the system time from it; 1, or -1 when the write fails.
int rtcSet(int year, int month, int day, int hour, int minute, int second);
// Told after rtcSet moved the clock (the automatic sleep restarts its idle
// time); connected by the app at start-up.
using RtcClockSetFn = int (*)();
void rtcSetClockNotice(RtcClockSetFn notice);
// The clock text in the date format of the settings, read at most once per second;
// nullptr before the clock was ever read.
const char* rtcGetText();
// Draws the clock text with font 12 in white; 1, or -1 without a clock text.
int rtcDraw(SDL_Surface* pTarget, int x, int y);
