// The DTF module on the simulated board in a fresh root, its worker running.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <thread>

#include "core/global.h"
#include "device/device.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "sim/instrument.h"
#include "support/testroot.h"

class Dtf : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::internal::CaptureStdout();
    ASSERT_EQ(devhalInit(), 1);
    ASSERT_EQ(systemInit(), 1);
    systemGet()->slowBandSettling = 0;
    vswrSetFreqLimits(25.0f, 4000.0f);
    uiSetObject(OBJECT_VSWR);
    ASSERT_EQ(vswrInit(), 1);
    ASSERT_EQ(dtfInit(), 1);
    console_ = testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    uiSetObject(OBJECT_VSWR);
    dtfStop();
    devhalClose();
  }

  // Waits until `count` more calculations have reached the display.
  bool waitSweeps(unsigned count, int timeoutSeconds = 120) {
    const unsigned target = dtfCompletedSweeps() + count;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (dtfCompletedSweeps() < target) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Distance (metres) and return loss of the strongest reflection shown,
  // past the first `skip` metres (the port itself).
  struct Peak {
    float metres, rl;
  };
  static Peak strongest(float skipMetres) {
    auto lock = dtfLock();
    const stDTF* d = dtfGet();
    Peak best{0, 1e9f};
    for (int p = 0; p < DTF_DISPLAY_POINTS; ++p) {
      const float m = d->fStopDistance * float(p) / 500.0f;
      if (m >= skipMetres && d->rlDisplay[p] < best.rl) best = {m, d->rlDisplay[p]};
    }
    return best;
  }

  TestRoot root;
  std::string console_;
};
