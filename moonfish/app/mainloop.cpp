// Start-up in its fixed order with its console lines, the event pump that
// turns key records into key actions, the main-loop pass and the teardown.
#include "mainloop.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "analysis/marker.h"
#include "analysis/state.h"
#include "analysis/trace.h"
#include "core/events.h"
#include "core/global.h"
#include "core/timing.h"
#include "menu/settings.h"
#include "device/device.h"
#include "display/chart.h"
#include "display/font.h"
#include "display/ui.h"
#include "dtf/band.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "services/errorscript.h"
#include "menu/frame.h"
#include "menu/keypad.h"
#include "menu/menu.h"
#include "menu/menuact.h"
#include "menu/menuscript.h"
#include "menu/msgbox.h"
#include "services/msgqueue.h"
#include "services/progress.h"
#include "services/rtc.h"
#include "services/wave.h"
#include "menu/touch.h"
#include "power/powermeter.h"
#include "power/rfsource.h"
#include "power/sensorlink.h"
#include "remote/dispatch.h"
#include "remote/link.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shell.h"

namespace {

constexpr int kKeyRepeatDelayMs = 300;
constexpr int kKeyRepeatIntervalMs = 30;
constexpr int kRestartPauseMs = 1000;
// A pass with nothing to measure yields the processor for this long.
constexpr std::uint32_t kIdlePassMs = 10;
constexpr int kLcdDisplayMode = 4;

std::atomic<std::uint32_t> _quit{0};

// The service-mode overlay line, and the PC link's services of every pass.
constexpr std::size_t kServiceTextBytes = 500;
constexpr int kServiceTextX = 150, kServiceTextY = 5;
char _serviceText[kServiceTextBytes] = {};
stREMOTESERVICES _remote{};

void runService(void (*service)()) {
  if (service) service();
}

// While diagnostic logging or service mode is on, the pass shows the count
// of invalid frequencies and only the text commands are served.
void serviceRemote() {
  const stSTATUS* st = statusGet();
  if (!vswrGetDiagnosticLogging() && st->serviceMode != 1) {
    runService(st->textCommandMode == 1 ? _remote.textCommands : _remote.binaryPackets);
    return;
  }
  std::snprintf(_serviceText, sizeof _serviceText, "Invalid Tag Count %d", vswrInvalidCount());
  fontDrawText(uiGetBuffer(), systemGetFont(0), kServiceTextX, kServiceTextY, _serviceText, uiGetColor(COLOR_WHITE),
               TEXT_PLAIN);
  runService(_remote.textCommands);
}
// The end of the program was announced on the console.
bool _terminated = false;

// A step that reports failure prints its line and ends start-up.
bool step(bool ok, const char* failure, const char* success = nullptr) {
  if (!ok) {
    if (failure) std::puts(failure);
    return false;
  }
  if (success) std::puts(success);
  return true;
}

// The program is to end: the request is recorded for every modal loop on the
// way back to the main loop, which then ends. A quit (the desktop's, a stop
// signal, a quit a dialog read) says so once on the console; a keyboard on
// the board ends the main loop's pump without a word.
int endProgram(bool announce) {
  if (announce && !_terminated) {
    std::puts("terminated!\r");
    _terminated = true;
  }
  eventRequestStop();
  return -1;
}

// The brand shown in the remote item, by model.
constexpr int kRemoteItem = 2111;
const char* brandName(int model) {
  if (model >= 0 && model <= 2) return "Korvale";
  if (model >= 3 && model <= 5) return "ZOLT";
  if (model == 6) return "HVI";
  if (model == 7) return "Ulma";
  return nullptr;
}

// The display and the chart's Smith background.
int displayInit() {
  if (uiInit() != 1) return -1;
  chartInit();
  frameInit();
  return 1;
}

}  // namespace

int mainInit() {
  eventClearStop();
  _terminated = false;
  stateResetStartup();
  if (!step(devhalInit() == 1, "Couldn't init device!\r")) return -1;
  rtcSyncSystem();
  platform::shell("rm -rf " + platform::path("/mnt/usb/debug.csv"));
  platform::shell("mkdir " + platform::path("/korvale/save/msl"));
  std::puts("devhal init ok!\r");

  if (!step(systemInit() == 1, "Couldn't init system!\r")) return -1;
  networkLoad();
  if (devhalIsOpen()) statusGet()->biasSensePresent = devhalBiasTeeSensePresent();
  if (!step(displayInit() == 1, "Couldn't init ui!\r", "ui init ok!\r")) return -1;
  if (!step(fontInit() == 1, "Couldn't init font!\r")) return -1;

  const int probe = platform::shell("SYSTEM TEST...");
  std::printf("system return= %d\n\r", probe);

  uiBootMessage("Initializing SCRIPT CONTENTS...");
  menuscHistoryInit();
  if (!step(menuscInit(systemGet()->menuScript, systemGetLanguage()) == 1, "Couldn't init menu script!\r",
            "menusc init ok!\r"))
    return -1;
  if (!step(errscInit(systemGet()->errorScript, systemGetLanguage()) == 1, "Couldn't init error script!\r",
            "errorsc init ok!\r"))
    return -1;
  uiBootMessage("Initializing HARDWARD...");
  if (!step(keypadInit() == 1, "Couldn't init keypad!\r", "keypad init ok!\r")) return -1;
  menuscSetBeep(keypadBeep);
  if (!step(mqueueInit() == 1, "Couldn't init message queue!\r", "mqueue init ok!\r")) return -1;
  if (!step(msgboxInit() == 1, "Couldn't init msg box!\r", "msgbox init ok!\r")) return -1;
  if (!step(prgsInit() == 1, "Couldn't init prgsInit!\r", "prgsbar init ok!\r")) return -1;
  vkeySetCase(systemGet()->keyboardCase);
  lastMsgBoxLoad();
  uiBootMessage("Initializing RF DEVICE...");
  vswrSetFreqLimits(systemGet()->lowerLimit, systemGet()->upperLimit);
  if (!step(vswrInit() == 1, "Couldn't init vswr!\r", "vswr init ok!\r")) return -1;
  if (!step(dtfInit() == 1, "Couldn't init dtf!\r", "dtf init ok!\r")) return -1;
  // Without the panel picture the markers still work: start-up goes on.
  step(markerInit() == 1, "Couldn't init marker!\r", "marker init ok!\r");
  bandmarkerInit();
  if (!step(traceInit() == 1, "Couldn't init trace!\r", "trace init ok!\r")) return -1;
  if (!step(bandListInit() == 1, "Couldn't init band!\r", "band init ok!\r")) return -1;
  if (!step(touchInit() == 1, "Couldn't touch pad!\r", "touch ok!\r")) return -1;
  if (!step(waveInit() == 1, "Couldn't wave file !\r")) return -1;
  rfsourceLoadPictures();
  pmInit();
  const int baud = systemGet()->remoteSerialMode ? LINK_BAUD_9600 : LINK_BAUD_115200;
  step(linkSerialOpen(baud) == 1, "Couldn't uart!\r");
  if (lanServerInit() != 1) return -1;
  pmLinkStart();
  if (!step(linkStart() == 1, "Couldn't uartInitRfPower!\r", "uart ok!\r")) return -1;
  // Nothing restored: the DTF starts from its defaults.
  if (stateLoadLast() == 0) dtfInit();

  vswrRefreshPlan();
  systemApplyModelLimits();
  vswrSetFreqLimits(systemGet()->lowerLimit, systemGet()->upperLimit);
  systemRefreshMenuItems();
  menuActRefreshSweepItems();
  markerInit();
  markerSelect(0);
  uiSetObject(OBJECT_VSWR);
  wavePlay(WAVE_LOGO, WAVE_ASYNC);
  if (const char* brand = brandName(systemGetModel())) menuChangeItemName(kRemoteItem, brand, 0);
  return 1;
}

int mainProcessEvent() {
  // SIGINT/SIGTERM, or a stop that modal code met during this pass.
  if (eventStopRequested()) return endProgram(true);
  if (devhalIsOpen()) devhalReadKey();
  int dialResult = 0;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_KEYDOWN:
        return endProgram(false);
      case SDL_MOUSEMOTION:
        std::printf("move mouse x %d, y %d\r\n", event.motion.x, event.motion.y);
        break;
      case SDL_QUIT:
        // The menus stay until the teardown: modal code may still run.
        return endProgram(true);
      case SDL_USEREVENT: {
        if (event.user.code != KEY_EVENT_CODE) break;
        std::unique_ptr<stKEY> key(static_cast<stKEY*>(event.user.data1));
        if (!key) break;
        keypadProcess(key.get());
        if (key->kind != KEY_KIND_DIAL) return key->scancode;
        dialResult = key->dialDirection;
        break;
      }
      default:
        break;
    }
  }
  return dialResult;
}

bool mainPass(bool firstPass) {
  const std::uint32_t start = SDL_GetTicks();
  uiDrawAllObject();
  touchProcess(nullptr, nullptr);
  remotePass();
  serviceRemote();
  if (mainProcessEvent() == -1) return false;
  // A stop request that modal code met during this pass's key action.
  if (eventStopRequested()) {
    endProgram(true);
    return false;
  }
  uiUpdateScreen();
  if (firstPass) {
    devhalSetLCDNew(kLcdDisplayMode);
    systemSetBacklight(systemGet()->backlight);
  }
  const std::uint32_t spent = SDL_GetTicks() - start;
  if (spent < kIdlePassMs) remoteIdle(kIdlePassMs - spent);
  return true;
}

void mainLoop() {
  SDL_EnableKeyRepeat(kKeyRepeatDelayMs, kKeyRepeatIntervalMs);
  bool first = true;
  do {
    if (!mainPass(first)) break;
    first = false;
  } while (_quit.load() == 0);
}

void mainTeardown() {
  // Only a completed start-up has a state worth keeping; a failed one would
  // overwrite the last state with defaults.
  if (stateStartupComplete()) stateSave(STATE_LAST_FILE, STATE_WHERE_INTERNAL);
  dtfStop();
  waveFree();
  linkStop();
  pmLinkStop();
  pmRelease();
  rfsourceFreePictures();
  msgboxFree();
  prgsFree();
  uiRelease();
  chartRelease();
  markerRelease();
  menuscFree();
  uiFreeSurfaces();
  SDL_Quit();
  devhalClose();
  touchClose();
  sleepMs(kRestartPauseMs);
}

void mainRequestQuit() { _quit.store(1); }

void mainSetRemoteServices(const stREMOTESERVICES& services) { _remote = services; }

int mainEntry() {
  std::memset(_serviceText, 0, sizeof _serviceText);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  platform::watchStopSignals();
  if (mainInit() == 1) mainLoop();
  mainTeardown();
  if (platform::restartAfterTeardown()) platform::shell(platform::path("/korvale/moonfish"));
  return 0;
}
