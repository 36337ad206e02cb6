// The analyzer's measurement modules on the simulated board, in a fresh root.
#pragma once

#include <gtest/gtest.h>

#include "core/global.h"
#include "device/device.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "sim/instrument.h"
#include "support/headless.h"
#include "support/testroot.h"

class Measure : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::internal::CaptureStdout();
    ASSERT_EQ(devhalInit(), 1);
    ASSERT_EQ(systemInit(), 1);
    vswrSetFreqLimits(25.0f, 4000.0f);
    uiSetObject(OBJECT_VSWR);
    ASSERT_EQ(vswrInit(), 1);
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override { devhalClose(); }
  TestRoot root;
};

// With the headless display up, for what pumps events (calibration sweeps).
class MeasureOnDisplay : public Measure {
 protected:
  void SetUp() override {
    useHeadlessDisplay();
    Measure::SetUp();
    testing::internal::CaptureStdout();
    ASSERT_EQ(uiInit(), 1);
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override { releaseAnalyzer(); }
};
