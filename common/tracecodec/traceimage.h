// Trace files (".tra"): the 12640-byte image of one trace with its sweep,
// DTF, scale, limit and marker parameters, stored run-length coded. Older
// files hold a 12608-byte trace slot record, converted on reading. Shared by
// the analyzer and the PC companion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t TRACE_IMAGE_SIZE = 12640;
constexpr std::size_t TRACE_OLD_IMAGE_SIZE = 12608;
// Larger files are refused before decoding.
constexpr std::size_t TRACE_FILE_MAX_BYTES = 30000;
constexpr int TRACE_MAX_POINTS = 1001;
constexpr int TRACE_MARKERS = 10;
constexpr int TRACE_BAND_MARKERS = 3;
// A marker position or delta that does not count.
constexpr std::uint32_t TRACE_NO_MARKER = 0xFFFFFFFFu;

// Results of reading a trace file (the load's message numbers).
enum {
  TRACE_READ_FAILED = 0,
  TRACE_FILE_OK = 1,
  TRACE_BAD_SIGNATURE = 7,
  TRACE_INVALID = 18,
};

// The measurement objects of the trace modes, by the analyzer's numbers (the
// older layout stores them as they are).
constexpr int TRACE_OBJECT_VSWR = 0, TRACE_OBJECT_DTF = 1, TRACE_OBJECT_CABLE = 2, TRACE_OBJECT_ILOSS = 8,
              TRACE_OBJECT_IGAIN = 9;

using TraceImage = std::array<std::uint8_t, TRACE_IMAGE_SIZE>;

// One trace file, field by field; scaled values as stored (x 100 and so on).
// Text fields always end in NUL.
struct stTRACEFILE {
  char date[9];        // "20YYMMDD"
  char time[7];        // "hhmmss"
  char label[80];
  char modeName[80];
  char maker[20];
  char model[7];
  char version[6];
  char none[5];
  char serial[10];
  std::uint8_t dtfFlag;      // 2 DTF trace, else 1
  std::uint8_t scaleCode;
  std::uint8_t modeCode;     // 13, 14, 16, 20, 21
  char signature[4];         // "NV2"; "NV1", "OV1", "OV2" read
  std::uint8_t unit;         // 0 metre, 1 feet
  std::uint8_t dateFormat;
  std::uint8_t sweepStatus;
  std::uint8_t calOn;
  char calDate[15];
  std::int32_t mean;
  std::int32_t maxDistance;
  std::int32_t dtfStart, dtfStop;
  std::uint32_t points;
  char bandName[41];
  std::uint32_t startHz, stopHz, spanHz;
  char userName[41];
  std::int32_t velocity;     // x 1000
  std::int32_t loss1G, loss2G;  // dB per metre x 10000
  std::int32_t scaleTop, scaleBottom;
  std::uint8_t hold;
  std::uint8_t limitOn;
  std::int32_t limit[3];
  std::uint32_t markerFreq[TRACE_MARKERS], markerDist[TRACE_MARKERS];
  std::uint32_t freq[TRACE_MAX_POINTS];  // MHz x 100
  std::int32_t re[TRACE_MAX_POINTS], im[TRACE_MAX_POINTS];  // x 1000000
  std::uint8_t view;
  std::uint8_t deltaFreq[TRACE_MARKERS], deltaDist[TRACE_MARKERS];
  std::uint32_t deltaFreqValue[TRACE_MARKERS], deltaDistValue[TRACE_MARKERS];
  std::uint32_t window;
  std::uint32_t statusMarkerValue;
  std::uint16_t biasTeeOn;
  std::uint32_t bandStart[TRACE_BAND_MARKERS], bandStop[TRACE_BAND_MARKERS];
  std::uint8_t bandOn;
  std::uint8_t smithView;
  std::uint16_t statusMarkerPoint;
};

// Mode code of the image for a measurement object, 0 for one without traces;
// the object of a code, -1 for an unknown code.
int traceModeCode(int object);
int traceObjectOfCode(int code);
// Scale code for a scale type, -1 for a type without one.
int traceScaleCode(int scaleType);
// Whether the signature marks a file of the current layout ("NV1"/"NV2"), and whether it is known at all.
bool traceSignatureCurrent(const char* signature);
bool traceSignatureKnown(const char* signature);

void traceFileEncode(const stTRACEFILE& record, TraceImage& image);
void traceFileDecode(const TraceImage& image, stTRACEFILE& record);
// Date and time digits, point counts and the coded fields in their ranges.
bool traceFileValidate(const TraceImage& image);
// An old-layout image (a trace slot record) in the current layout; false
// when the record holds values that no trace can have.
bool traceFileConvertOld(const std::uint8_t* old, std::size_t size, TraceImage& image);

// The farthest DTF distance a frequency step allows, in metres x 100:
// velocity x 149.9 / step x 0.95 x 100, capped at 125000.
double traceFileMaxDistance(double velocity, double stepMHz);
// Whether the image's signature is known at all.
bool traceImageSignatureKnown(const TraceImage& image);
// A trace file's bytes as an image: at most TRACE_FILE_MAX_BYTES, decoded,
// an old layout converted; not validated. False for anything else.
bool traceImageDecode(const std::uint8_t* code, std::size_t size, TraceImage& image);
