// Connects the upward needs of the lower layers (the hooks each of them
// owns) to the modules above that serve them.
#pragma once

// The program runs it before start-up; tests that build the analyzer
// in-process call it too (TestRoot).
void appConnectHooks();
