// The analyzer booted headless with its dialogs. Keys for a modal box are
// queued on the simulated board before the box runs; the board hands them
// over one per read, as a person presses them one after another.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testroot.h"

class Boxes : public ::testing::Test {
 public:
  // Scancodes, with DIAL_UP / DIAL_DOWN standing for dial steps.
  static void queue(const std::vector<int>& keys);
  // A tap at a screen pixel, read by the box after the keys before it.
  static void queueTap(int x, int y);

 protected:
  void SetUp() override;
  void TearDown() override;
  // The next frame shown goes to <name>.png; savePng copies it to the test-picture folder.
  void requestPng(const std::string& name) const;
  void savePng(const std::string& name) const;
  // Share (0-1) of the pixels of `text`, drawn with `font` at (x, y) in colour
  // slot `slot` into a scratch surface, that the shown frame `name` holds in
  // that colour; -1 when the text draws no pixel. A single character when
  // `text` has one.
  double textShown(const std::string& name, int font, int x, int y, const std::string& text, int slot) const;
  // The measurement screen behind the boxes.
  void showMeasurement();
  // Settings written into the root before the analyzer boots.
  virtual void prepareRoot() {}
  TestRoot root;
};
