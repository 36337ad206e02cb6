// Byte layout of the setup image: four parts of fixed size, each record
// written field by field from the start of its part, unused bytes zero.
// Offsets are relative to the start of their part.
#pragma once

#include <cstddef>

#include "analysis/marker.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"

namespace stateimg {

// Part sizes and the three image generations.
constexpr std::size_t SWEEP_SIZE = 180924;
constexpr std::size_t DTF_SIZE = 17152;
constexpr std::size_t DTF_SIZE_OLD = 17136;
constexpr std::size_t PM_SIZE = 104;
constexpr std::size_t MARKER_SIZE = 2580;
constexpr std::size_t IMAGE_SIZE = SWEEP_SIZE + DTF_SIZE + PM_SIZE + MARKER_SIZE;              // 200760
constexpr std::size_t IMAGE_SIZE_OLD_DTF = SWEEP_SIZE + DTF_SIZE_OLD + PM_SIZE + MARKER_SIZE;  // 200744
constexpr std::size_t IMAGE_SIZE_SWEEP_DTF = SWEEP_SIZE + DTF_SIZE_OLD;                        // 198060
constexpr std::size_t SWEEP_AT = 0;
constexpr std::size_t DTF_AT = SWEEP_SIZE;

constexpr std::size_t F32 = 4, CPLX = 8;

// Calibration grid (stCALGRID).
constexpr std::size_t GRID_START = 0, GRID_STOP = 4, GRID_STEP = 8, GRID_RANGE = 12,
                      GRID_DATE = GRID_RANGE + VSWR_LABEL, GRID_SIZE = GRID_DATE + VSWR_LABEL;

// Sweep context (stVSWR), then the thirteen settings bytes.
constexpr std::size_t SW_CAL_VALID = 0;  // u8[3]
constexpr std::size_t SW_CAL_TEMP_OK = 3;
constexpr std::size_t SW_STANDARD_DONE = 4;  // u8[4]
constexpr std::size_t SW_REFL_GRID = 8;
constexpr std::size_t SW_TWO_PORT_GRID = SW_REFL_GRID + GRID_SIZE;
constexpr std::size_t SW_LIMIT_ON = SW_TWO_PORT_GRID + GRID_SIZE;  // u8[4]
constexpr std::size_t SW_POINTS = SW_LIMIT_ON + 4;
constexpr std::size_t SW_START = SW_POINTS + 4, SW_STOP = SW_START + 4, SW_CENTRE = SW_STOP + 4,
                      SW_SPAN = SW_CENTRE + 4, SW_STEP = SW_SPAN + 4;
constexpr std::size_t SW_LABELS = SW_STEP + 4;  // six labels of VSWR_LABEL
constexpr int SW_LABEL_COUNT = 6;
constexpr std::size_t SW_SWEEP_TIME = SW_LABELS + SW_LABEL_COUNT * VSWR_LABEL;
constexpr std::size_t SW_VIEW = SW_SWEEP_TIME + 4;
constexpr std::size_t SW_POINTS_MEASURED = SW_VIEW + 4;
constexpr std::size_t SW_CURRENT_POINT = SW_POINTS_MEASURED + 4;
constexpr std::size_t SW_CORRECTED = SW_CURRENT_POINT + 4;
constexpr std::size_t SW_VSWR = SW_CORRECTED + VSWR_MAX_POINTS * CPLX;
constexpr std::size_t SW_RETURN_LOSS = SW_VSWR + VSWR_MAX_POINTS * F32;
constexpr std::size_t SW_CABLE_LOSS = SW_RETURN_LOSS + VSWR_MAX_POINTS * F32;
constexpr std::size_t SW_TWO_PORT_SWITCH = SW_CABLE_LOSS + VSWR_MAX_POINTS * F32;
constexpr std::size_t SW_MODE = SW_TWO_PORT_SWITCH + 4;
constexpr std::size_t SW_CAL = SW_MODE + 4;  // [CAL_SLOTS][CAL_ENTRIES] cplx
constexpr std::size_t SW_CAL_TEMPERATURE = SW_CAL + std::size_t(CAL_SLOTS) * CAL_ENTRIES * CPLX;
constexpr std::size_t SW_GAIN_AT_CAL = SW_CAL_TEMPERATURE + 4;
constexpr std::size_t SW_DATE_FORMAT_AT_CAL = SW_GAIN_AT_CAL + 4;
constexpr std::size_t SW_DEBUG_PATH = SW_DATE_FORMAT_AT_CAL + 1;
constexpr std::size_t SW_AVERAGE = SW_DEBUG_PATH + 3;  // f32[8]
constexpr int SW_VIEWS = 8;
constexpr std::size_t SW_SCALE = SW_AVERAGE + SW_VIEWS * F32;  // [8] top, bottom, range
constexpr std::size_t SW_LIMITS = SW_SCALE + SW_VIEWS * 3 * F32;  // VSWR, RL, cable, gain, loss
constexpr int SW_LIMIT_COUNT = 5;
constexpr std::size_t SW_FAIL_MARK = SW_LIMITS + SW_LIMIT_COUNT * F32;  // i16[1001]
// Settings bytes: three display flags, the bias-tee voltages, the two switches.
constexpr std::size_t SW_SYS_FLAGS = SW_FAIL_MARK + VSWR_MAX_POINTS * 2;
constexpr int SW_SYS_FLAG_COUNT = 3;
constexpr std::size_t SW_SYS_BIAS_VOLTAGE = SW_SYS_FLAGS + SW_SYS_FLAG_COUNT;
constexpr std::size_t SW_SYS_BIAS_VOLTAGE2 = SW_SYS_BIAS_VOLTAGE + 4;
constexpr std::size_t SW_SYS_BIAS_ON = SW_SYS_BIAS_VOLTAGE2 + 4;
constexpr std::size_t SW_SYS_BIAS2_ON = SW_SYS_BIAS_ON + 1;
constexpr std::size_t SW_LOWER_LIMITS = SW_SYS_BIAS2_ON + 1;  // f32[5], views as SW_LIMITS
constexpr std::size_t SW_END = SW_LOWER_LIMITS + SW_LIMIT_COUNT * F32;
static_assert(SW_END <= SWEEP_SIZE, "sweep context part");

// DTF context (stDTF). The worker's scratch arrays (its window work array
// and the copy of the raw samples) are not part of a setup.
constexpr std::size_t DT_STATUS = 0, DT_STATUS2 = 4, DT_SURVEY_POINT = 8, DT_START_DISTANCE = 12,
                      DT_STOP_DISTANCE = 16, DT_CENTRE_DISTANCE = 20, DT_START_LABEL = 24,
                      DT_STOP_LABEL = DT_START_LABEL + DTF_LABEL;
constexpr std::size_t DT_VELOCITY = DT_STOP_LABEL + DTF_LABEL;
constexpr std::size_t DT_CABLE_LOSS = DT_VELOCITY + 4;
constexpr std::size_t DT_CABLE_NAME = DT_CABLE_LOSS + 4;
constexpr std::size_t DT_DISPLAY = DT_CABLE_NAME + DTF_CABLE_NAME;
constexpr std::size_t DT_UNIT = DT_DISPLAY + 4, DT_WINDOW = DT_UNIT + 4;
constexpr std::size_t DT_VSWR_SCALE = DT_WINDOW + 4, DT_RL_SCALE = DT_VSWR_SCALE + 3 * F32;
constexpr std::size_t DT_MEAN_VSWR = DT_RL_SCALE + 3 * F32, DT_MEAN_RL = DT_MEAN_VSWR + 4;
constexpr std::size_t DT_CHART_RECT = DT_MEAN_RL + 4;  // x, y, w, h as 16-bit values
constexpr std::size_t DT_STEP = DT_CHART_RECT + 8, DT_DISTANCE_STEP = DT_STEP + 4;
constexpr std::size_t DT_CORRECTED = DT_DISTANCE_STEP + 4;
constexpr std::size_t DT_VSWR_DISPLAY = DT_CORRECTED + DTF_MAX_POINTS * CPLX;
constexpr std::size_t DT_RL_DISPLAY = DT_VSWR_DISPLAY + DTF_DISPLAY_POINTS * F32;
constexpr std::size_t DT_LIMIT_VSWR = DT_RL_DISPLAY + DTF_DISPLAY_POINTS * F32;
constexpr std::size_t DT_LIMIT_RL = DT_LIMIT_VSWR + 4, DT_LIMIT_STATE = DT_LIMIT_RL + 4;
constexpr std::size_t DT_DISTANCE_LIMIT = DT_LIMIT_STATE + 4, DT_CABLE_LOSS_2G = DT_DISTANCE_LIMIT + 4;
constexpr std::size_t DT_LOWER_VSWR = DT_CABLE_LOSS_2G + 4, DT_LOWER_RL = DT_LOWER_VSWR + 4;
constexpr std::size_t DT_END = DT_LOWER_RL + 4;
static_assert(DT_END <= DTF_SIZE_OLD, "DTF part of every generation");

// Power meter (stPM); its gauge picture is the program's own, never stored.
constexpr std::size_t PM_KIND = 0, PM_SPARE = 1, PM_FAILURE = 2, PM_CAL_LOADED = 3, PM_FREQUENCY = 4,
                      PM_EXT_OFFSET = 8, PM_ZERO_OFFSET = 12, PM_ROWS = 16, PM_DETECTOR = 20, PM_POWER = 22,
                      PM_MODEL = 26, PM_REF_MODE = 28, PM_REFERENCE = 32, PM_SCALE_MAX = 36,
                      PM_SCALE_MIN = 40, PM_LIMIT_ON = 44, PM_UPPER = 46, PM_LOWER = 50,
                      PM_DISPLAY_MODE = 54, PM_END = 58;
static_assert(PM_END <= PM_SIZE, "power meter part");

// Marker block: 5 x 6 marker records, the current-marker copies, the band markers.
constexpr std::size_t MR_ON = 0, MR_DELTA = 1, MR_POINT = 2, MR_VALUE = 4, MR_DELTA_VALUE = 8,
                      MR_DELTA_X = 12, MR_REF_VALUE = 16, MR_REF_POINT = 20, MR_LABEL = 22,
                      MR_REF_LABEL = MR_LABEL + 30, MR_SIZE = MR_REF_LABEL + 32;
static_assert(MR_SIZE == 84, "marker record");
constexpr std::size_t MK_TABLES = 0;
constexpr std::size_t MK_CURRENT_COPY = MK_TABLES + MARKER_TABLES * MARKER_COUNT * MR_SIZE;  // s32[5]
constexpr std::size_t MK_BAND_START = MK_CURRENT_COPY + MARKER_TABLES * 4;                   // s32[3]
constexpr std::size_t MK_BAND_STOP = MK_BAND_START + BANDMARKER_COUNT * 4;                   // s32[3]
constexpr std::size_t MK_BAND_MASK = MK_BAND_STOP + BANDMARKER_COUNT * 4;                    // bit i = B(i+1)
// List state: the selected band marker (s32), then the edited edge of each (u8).
constexpr std::size_t MK_BAND_SELECTED = MK_BAND_MASK + 4;
constexpr std::size_t MK_BAND_EDIT_STOP = MK_BAND_SELECTED + 4;
constexpr std::size_t MK_END = MK_BAND_MASK + 4 + 12;
static_assert(MK_END == MARKER_SIZE, "marker block");

}  // namespace stateimg
