// Start-up, the main loop, the event pump and the teardown of the analyzer.
#pragma once

// Brings every subsystem up in order; 1, or -1 when a step failed (its line printed).
int mainInit();
// Drains key records and handles queued SDL events; -1 when the program is to
// end (a quit, a stop signal, a keyboard on the board, or a stop request that
// modal code already met), the request then recorded for every modal loop.
int mainProcessEvent();
// One pass of the main loop; false when the program is to end, also when a
// modal loop inside the pass's key action met the stop request.
bool mainPass(bool firstPass);
// Runs passes until the event pump or the quit flag ends the loop.
void mainLoop();
// Releases the screen, the device and the touch panel.
void mainTeardown();
// The PC link's services that each pass runs: the text commands, or the
// binary packets of the PC serial port (see mainPass). Unset ones are skipped.
struct stREMOTESERVICES {
  void (*textCommands)();
  void (*binaryPackets)();
};
void mainSetRemoteServices(const stREMOTESERVICES& services);
// Sets the process-wide quit flag: the loop ends after the current pass.
void mainRequestQuit();
// The whole program: start-up, loop, teardown, then a new instance.
int mainEntry();
