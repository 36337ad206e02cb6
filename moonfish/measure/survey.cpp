// Which data set is on screen, by mode and view.
#include "measure/survey.h"

#include "core/assertion.h"
#include "core/global.h"
#include "display/ui.h"

namespace {

// Picks the array, scale, mean and complex samples that belong to the mode on screen. Each
// accessor first fetches the DTF record through dtfRecord, even when the reflection sweep is
// shown, so the sweep and the DTF source must both be in place before the first call. The mode
// then chooses between that record and the sweep behind pVSWR. No array is copied here: callers
// get pointers to the data itself.
SurveyDtfSource _dtfSource = nullptr;

// Both contexts must exist whenever one of the accessors runs.
stSURVEYDTF dtfRecord(const char* accessor) {
  MF_ASSERT(pVSWR != nullptr, "pVSWR", accessor);
  MF_ASSERT(_dtfSource != nullptr, "pDTF", accessor);
  return _dtfSource();
}

struct Shown {
  const float* data;
  int count;
  stSCALE scale;
  float mean;
};

// The view indexes both the scale and the mean, so one array can serve several modes: gain and
// loss both pass returnLoss, each with its own index.
Shown sweepArray(const float* data, int view) {
  const stVSWR* v = pVSWR;
  return {data, v->points, v->scale[view], v->average[view]};
}

Shown shownData(const stSURVEYDTF& dtf) {
  stVSWR* v = pVSWR;
  switch (uiGetObject()) {
    case OBJECT_VSWR:
      switch (v->view) {
        case VIEW_VSWR: return sweepArray(v->vswr, VIEW_VSWR);
        case VIEW_PHASE: return sweepArray(vswrPhaseArray(), VIEW_PHASE);
        case VIEW_AMPL: return sweepArray(vswrAmplitudeArray(), VIEW_AMPL);
        default: return sweepArray(v->returnLoss, VIEW_RL);
      }
    case OBJECT_DTF:
      if (dtf.display == 0) return {dtf.vswr, SURVEY_DTF_POINTS, dtf.vswrScale, dtf.meanVswr};
      return {dtf.returnLoss, SURVEY_DTF_POINTS, dtf.rlScale, dtf.meanRl};
    case OBJECT_CABLE: return sweepArray(v->cableLoss, VIEW_CABLE);
    case OBJECT_IGAIN: return sweepArray(v->returnLoss, VIEW_GAIN);
    case OBJECT_ILOSS: return sweepArray(v->returnLoss, VIEW_LOSS);
    default: return sweepArray(v->returnLoss, VIEW_RL);
  }
}

}  // namespace

void globalSetDtfSource(SurveyDtfSource source) { _dtfSource = source; }

int globalSurveyIsInvert() {
  const stSURVEYDTF dtf = dtfRecord("globalSurveyIsInvert");
  switch (uiGetObject()) {
    case OBJECT_VSWR: return (pVSWR->view == VIEW_RL || pVSWR->view == VIEW_CABLE) ? 1 : 0;
    case OBJECT_DTF: return dtf.display == 1 ? 1 : 0;
    case OBJECT_CABLE: return 1;
    default: return 0;
  }
}

cplx* globalGetCplxData() {
  const stSURVEYDTF dtf = dtfRecord("globalGetCplxData");
  switch (uiGetObject()) {
    case OBJECT_VSWR: case OBJECT_CABLE: case OBJECT_ILOSS: case OBJECT_IGAIN: return pVSWR->corrected;
    case OBJECT_DTF: return dtf.complexData;
    default: return nullptr;
  }
}

int globalGetScaleType() {
  const stSURVEYDTF dtf = dtfRecord("globalGetScaleType");
  if (pVSWR->view == VIEW_AMPL) return VIEW_AMPL;
  switch (uiGetObject()) {
    case OBJECT_VSWR: return pVSWR->view;
    // Display 0 and 1 carry the same numbers as the VSWR and return-loss views, so the value needs
    // no conversion.
    case OBJECT_DTF: return dtf.display;
    case OBJECT_CABLE: return VIEW_CABLE;
    case OBJECT_ILOSS: return VIEW_LOSS;
    case OBJECT_IGAIN: return VIEW_GAIN;
    default: return 0;
  }
}

const float* globalGetSurveyInfo(int* count, float* max, float* min, float* extra) {
  // Built in one step so that count, scale and mean describe the same array as the returned
  // pointer.
  const Shown s = shownData(dtfRecord("globalGetSurveyInfo"));
  if (count) *count = s.count;
  if (max) *max = s.scale.top;
  if (min) *min = s.scale.bottom;
  if (extra) *extra = s.mean;
  return s.data;
}
