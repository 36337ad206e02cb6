// The analyzer booted headless on the simulator in a fresh instrument root,
// driven as a technician drives it: key records, dial steps and touches, one
// main-loop pass after another.
#pragma once

#include <cstdint>
#include <string>

#include "support/testroot.h"

class Scenario {
 public:
  // Boots at once; booted() tells whether start-up succeeded.
  Scenario();
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  bool booted() const { return booted_; }
  const TestRoot& root() const { return root_; }
  // Console output of the start-up and of every step since (stdout).
  const std::string& console() const { return console_; }

  // Ends the running instance (as its teardown does) and starts a new one in the same root.
  bool reboot();
  // Runs main-loop passes; false when the event pump asked to end.
  bool passes(int n = 1);
  // One key push, then passes until the board has handed it over.
  void key(std::uint8_t scancode);
  // Keys that a modal dialog will read: queued now, handed over one per read.
  void queueKey(std::uint8_t scancode);
  void queueText(const std::string& text);
  void queueDial(bool up, int steps = 1);
  // Types digits, "." and "-" with the keypad (each a key push with passes).
  void type(const std::string& text);
  void dial(bool up, int steps = 1);
  // A tap at a screen pixel, mapped to raw panel values through the current
  // touch calibration; the finger stays down for `reads` samples.
  void tap(int x, int y, int reads = 6);
  // Taps a modal dialog will read: one after another, each held for one
  // panel reading and then lifted.
  void queueTap(int x, int y);
  // Writes the back surface as <name>.png into $MOONFISH_TEST_PNG_DIR, or
  // build/test-png when it is not set; returns the file.
  std::string png(const std::string& name) const;

  static std::uint8_t scancodeOf(char c);
  // Raw panel values that the current calibration maps to this pixel.
  static void rawOf(int x, int y, int* rawX, int* rawY);

 private:
  bool boot();
  void capture(bool on);
  TestRoot root_;
  bool booted_ = false;
  bool capturing_ = false;
  std::string console_;
};
