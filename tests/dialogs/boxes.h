// The analyzer booted headless with its dialogs, and keys fed to a running
// modal box one per pass (a box drops keys queued behind the one it reads).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/testroot.h"

// One step of a box's pass: usually a key pushed on the simulated board.
using BoxStep = std::function<void()>;
BoxStep key(int scancode);
BoxStep dial(bool up);
// Writes the back surface as a PNG under the test-picture folder.
BoxStep snapshot(const std::string& name);
// Runs any action during a pass.
BoxStep act(std::function<void()> action);

class Boxes : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The steps run one per pass of the box; once they are used up, soft key 5
  // keeps coming so that a box that failed to close still ends.
  void feed(std::vector<BoxStep> steps);
  // The measurement screen behind the boxes.
  void showMeasurement();
  TestRoot root;
};

std::string pngFolder();
