// Which data set is on screen: the four accessors that the chart, the traces
// and the remote link ask. They live at the measurement layer because the
// reflection sweep and the distance-to-fault records both feed them; the
// sweep's stVSWR is read here directly, the DTF record through a source
// that the DTF side provides (connected by the app at start-up).
#pragma once

#include <cstdint>

#include "core/complex.h"
#include "measure/vswr.h"

// The DTF display points (the DTF record's own count; checked where it is connected).
constexpr int SURVEY_DTF_POINTS = 501;

// What the DTF record shows, as the accessors need it.
struct stSURVEYDTF {
  int display;           // 0 VSWR, 1 return loss
  cplx* complexData;     // the corrected samples of the DTF sweep
  const float* vswr;     // 501 display points each
  const float* returnLoss;
  stSCALE vswrScale, rlScale;
  float meanVswr, meanRl;
};
using SurveyDtfSource = stSURVEYDTF (*)();
// Without a source the DTF context is missing: the accessors assert.
void globalSetDtfSource(SurveyDtfSource source);

// 1 when the data on screen is a loss where larger is better (drawn growing
// downwards): return loss in the reflection and DTF modes, cable loss.
int globalSurveyIsInvert();
// The complex array behind the data on screen; null in the modes without one.
cplx* globalGetCplxData();
// Scale type of the data on screen; reflection view 4 wins in every mode.
int globalGetScaleType();
// The float array on screen. count: its points (the sweep's, 501 in DTF);
// max and min: the top and bottom of its scale; extra: its mean over the
// last completed sweep. Null out-parameters are skipped.
const float* globalGetSurveyInfo(int* count, float* max, float* min, float* extra);
