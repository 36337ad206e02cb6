// The analyzer booted on the simulator for the marker and trace tests, with
// what they share: a completed sweep held on screen, the data on screen, and
// the reflection of the connected device from the simulator's own model.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "analysis/marker.h"
#include "analysis/trace.h"
#include "core/global.h"
#include "device/keycodes.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/survey.h"
#include "measure/vswr.h"
#include "menu/menuscript.h"
#include "sim/dut.h"
#include "sim/instrument.h"
#include "support/scenario.h"

class Analysis : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  void TearDown() override { vswrSetHold(false); }

  void connect(const std::string& device) {
    std::string error;
    ASSERT_TRUE(sim::board().setDevice(device, &error)) << error;
    ASSERT_TRUE(sim::parseDevice(device, dut, error)) << error;
  }

  // Runs passes until the sweep of the current mode has completed once from
  // its start, then holds it so the data on screen stays.
  void sweepAndHold() {
    vswrSetHold(false);
    if (uiGetObject() == OBJECT_DTF) {
      const unsigned target = dtfCompletedSweeps() + 2;
      for (int pass = 0; pass < 20000 && dtfCompletedSweeps() < target; ++pass) ASSERT_TRUE(s.passes(1));
      ASSERT_GE(dtfCompletedSweeps(), target);
    } else {
      vswrGet()->currentPoint = 0;
      int last = 0, wraps = 0;
      for (int pass = 0; pass < 20000 && wraps < 1; ++pass) {
        ASSERT_TRUE(s.passes(1));
        const int now = vswrGet()->currentPoint;
        if (now < last) ++wraps;
        last = now;
      }
      ASSERT_EQ(wraps, 1);
    }
    vswrSetHold(true);
    s.passes(2);
  }

  // The data on screen, copied.
  static std::vector<float> shown() {
    int count = 0;
    const float* data = globalGetSurveyInfo(&count, nullptr, nullptr, nullptr);
    return std::vector<float>(data, data + count);
  }

  // Reflection at the port of the connected device, from the simulator's model.
  std::complex<double> gammaAt(double hz) const {
    const sim::SParams p = dut.chainAt(hz, 0.0);
    const sim::cplx load = dut.endReflection(hz);
    return p.s11 + p.s21 * p.s12 * load / (1.0 - p.s22 * load);
  }

  // Frequency of sweep point k in Hz.
  static double pointHz(int k) {
    const stVSWR* v = vswrGet();
    return v->start + (double(v->stop) - v->start) * k / (v->points - 1);
  }
  static double stepMHz() {
    const stVSWR* v = vswrGet();
    return (double(v->stop) - v->start) / 1e6 / (v->points - 1);
  }

  // The x step and position of a point in the float arithmetic the readouts use.
  static float stepF() {
    const stVSWR* v = vswrGet();
    return float((double(v->stop) - v->start) / 1e6) / float(v->points - 1);
  }
  static float xAt(int point) { return float(vswrGet()->start / 1e6) + float(point) * stepF(); }

  static std::string cell(int n) {
    char text[64] = {};
    markerFormatCell(n, text, sizeof text);
    return text;
  }

  Scenario s;
  sim::Device dut = sim::defaultDevice();
};
