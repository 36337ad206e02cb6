/*
 * Hands control straight to mainEntry() and returns its result as the process exit status.
 */
#include "core/mainloop.h"

int main() { return mainEntry(); }
