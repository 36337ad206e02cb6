// The booted analyzer driven from tests through the simulator's key records,
// dial steps and touches.
#include "scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include "core/global.h"
#include "app/mainloop.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "menu/keypad.h"
#include "menu/menuscript.h"
#include "platform/display.h"
#include "sim/instrument.h"
#include "support/headless.h"

namespace {

// Passes that let a pushed key reach its handler and the frame settle.
constexpr int kPassesPerKey = 2;
// Screen geometry of the touch conversion: pixel = (raw - r0) * span / (r1 - r0) + offset.
// One touch-panel reading takes this many samples.
constexpr int kSamplesPerReading = 5;
// With these values raw r0 lands on pixel 15, and r1 on pixel 785 across or 465 down; rawOf()
// solves the same formula for the raw value.
constexpr double kTouchSpanX = 770, kTouchSpanY = 450, kTouchOffset = 15;

}  // namespace

Scenario::Scenario() {
  // This comes before boot(), because SDL looks at the driver variables when it initialises.
  useHeadlessDisplay();
  sim::board().setKeyPacing(true);
  booted_ = boot();
}

// root_ is destroyed after this body has run, so the instrument's folder is still there while the
// program shuts down.
Scenario::~Scenario() {
  capture(false);
  dtfStop();
  menuscFree();
  releaseAnalyzer();
}

void Scenario::capture(bool on) {
  // gtest allows one stdout capture at a time, so asking for the present state again does nothing.
  // Captures do not nest: boot() calls mainPass() itself, since passes() would end the capture
  // early.
  if (on == capturing_) return;
  if (on) testing::internal::CaptureStdout();
  else console_ += testing::internal::GetCapturedStdout();
  capturing_ = on;
}

bool Scenario::boot() {
  capture(true);
  const bool ok = mainInit() == 1 && mainPass(true);
  capture(false);
  return ok;
}

bool Scenario::reboot() {
  capture(true);
  mainTeardown();
  capture(false);
  // root_ is not rebuilt here, so the new instance starts on the files the old one left.
  sim::board().setKeyPacing(true);
  booted_ = boot();
  return booted_;
}

bool Scenario::passes(int n) {
  capture(true);
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) ok = mainPass(false);
  capture(false);
  return ok;
}

void Scenario::key(std::uint8_t scancode) {
  sim::board().pushKey(scancode);
  passes(kPassesPerKey);
}

void Scenario::queueKey(std::uint8_t scancode) { sim::board().pushKey(scancode); }

void Scenario::queueText(const std::string& text) {
  for (char c : text) queueKey(scancodeOf(c));
}

void Scenario::queueDial(bool up, int steps) {
  for (int i = 0; i < steps; ++i) sim::board().pushDial(up);
}

void Scenario::type(const std::string& text) {
  for (char c : text) key(scancodeOf(c));
}

void Scenario::dial(bool up, int steps) {
  for (int i = 0; i < steps; ++i) {
    sim::board().pushDial(up);
    passes(kPassesPerKey);
  }
}

void Scenario::rawOf(int x, int y, int* rawX, int* rawY) {
  // The result is rounded to the nearest raw step. Pixel 400 across gives (400 - 15) / 770 = 0.5,
  // the raw value halfway between cal[0] and cal[2]; down the screen the range is cal[1] to
  // cal[3].
  const std::int16_t* cal = systemGet()->touchCal;
  *rawX = int(std::lround((x - kTouchOffset) * (cal[2] - cal[0]) / kTouchSpanX + cal[0]));
  *rawY = int(std::lround((y - kTouchOffset) * (cal[3] - cal[1]) / kTouchSpanY + cal[1]));
}

void Scenario::tap(int x, int y, int reads) {
  int rawX = 0, rawY = 0;
  rawOf(x, y, &rawX, &rawY);
  // No passes are run here, so the caller must run them before the main loop can see the touch.
  sim::touchPanel().tap(rawX, rawY, reads);
}

void Scenario::queueTap(int x, int y) {
  int rawX = 0, rawY = 0;
  rawOf(x, y, &rawX, &rawY);
  sim::touchPanel().queueTap(rawX, rawY, kSamplesPerReading, kSamplesPerReading);
}

std::string Scenario::png(const std::string& name) const {
  std::string dir;
  if (const char* env = std::getenv("MOONFISH_TEST_PNG_DIR")) {
    dir = env;
  } else {
    dir = std::string(MOONFISH_TEST_BINARY_DIR) + "/test-png";
  }
  mkdir(dir.c_str(), 0755);
  const std::string file = dir + "/" + name + ".png";
  platform::displaySavePng(uiGetBuffer(), file.c_str());
  return file;
}

std::uint8_t Scenario::scancodeOf(char c) {
  static const std::uint8_t kDigits[10] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c == '.') return KEY_DOT;
  if (c == '-') return KEY_MINUS;
  ADD_FAILURE() << "no key types '" << c << "'";
  // ADD_FAILURE marks the test as failed but lets it go on, so the callers still push this value.
  return 0xFF;
}
