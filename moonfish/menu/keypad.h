// Keypad, dial and touch input.
#pragma once

#include "device/device.h"

// Handles one key or dial record from the board; returns the action's result.
int keypadProcess(const stKEY* pKey);
