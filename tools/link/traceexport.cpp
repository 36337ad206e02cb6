// Trace data on the PC. The values a trace shows come from the analyzer's
// own quantities and DTF pipeline, so an export reads as the instrument does.
#include "traceexport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "bytes/lebytes.h"
#include "canvas.h"
#include "core/global.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"

namespace {

// Scales of the file's fields.
constexpr double kFreqScale = 100.0;      // MHz x 100
constexpr double kSampleScale = 1e6;      // complex parts x 1000000
constexpr double kValueScale = 100.0;     // distances, older files' values
constexpr double kVelocityScale = 1000.0;
constexpr double kLossScale = 10000.0;
constexpr double kHz = 1e6;
// The length of the two result buffers given to dtfRecalculate(), whatever number of points the
// trace has.
constexpr int kDtfPoints = 501;
constexpr std::size_t kBlockEntry = 12;   // frequency, real, imaginary: 4 bytes each
constexpr int kScaleTypes = 8;

// Inverts traceScaleCode() by trying its types in turn. A code that matches none is treated as
// return loss.
int scaleTypeOfCode(int code) {
  for (int type = 0; type < kScaleTypes; ++type)
    if (traceScaleCode(type) == code) return type;
  return VIEW_RL;
}

bool isDtf(const stTRACEFILE& t) { return t.modeCode == traceModeCode(TRACE_OBJECT_DTF); }

// The VSWR scale is tested first and overrides the mode. DTF traces on another scale, like unknown
// modes, take the return loss name.
std::string quantityName(const stTRACEFILE& t) {
  if (scaleTypeOfCode(t.scaleCode) == VIEW_VSWR) return "VSWR";
  switch (traceObjectOfCode(t.modeCode)) {
    case TRACE_OBJECT_CABLE: return "Cable loss (dB)";
    case TRACE_OBJECT_IGAIN: return "Insertion gain (dB)";
    case TRACE_OBJECT_ILOSS: return "Insertion loss (dB)";
    default: return "Return loss (dB)";
  }
}

// The displayed quantity of one sample, as the analyzer shows it in the file's mode.
double sampleValue(const stTRACEFILE& t, double re, double im) {
  // Same precedence as quantityName(), so the values and the column title agree.
  if (scaleTypeOfCode(t.scaleCode) == VIEW_VSWR) return vswrVSWR(float(re), float(im));
  return vswrReturnLossIn(float(re), float(im), traceObjectOfCode(t.modeCode));
}

// Computes the distance trace anew from the stored complex samples. It fills x, y and xName only;
// linkTraceSeries() has set the title, the y name and the scale.
bool dtfSeries(const stTRACEFILE& t, LinkSeries& s, std::string& error) {
  const float startMHz = float(t.startHz / kHz), stopMHz = float(t.stopHz / kHz);
  // The initialisers are positional and must follow the member order of stDTFPARAMS. The centre
  // frequency is not read from the file but taken as the mean of start and stop.
  const stDTFPARAMS params{startMHz, stopMHz, (startMHz + stopMHz) / 2, t.points, float(t.dtfStop / kValueScale),
                           float(t.velocity / kVelocityScale), float(t.loss1G / kLossScale),
                           float(t.loss2G / kLossScale), t.window};
  // Sized for the longest trace, not for this one; t.points must not exceed TRACE_MAX_POINTS.
  std::vector<cplx> samples(TRACE_MAX_POINTS);
  for (std::uint32_t k = 0; k < t.points; ++k)
    samples[k] = cplx(float(t.re[k] / kSampleScale), float(t.im[k] / kSampleScale));
  std::vector<float> rl(kDtfPoints), vswr(kDtfPoints);
  // 1 is the success value; any other result is reported as unusable parameters.
  if (dtfRecalculate(params, samples.data(), rl.data(), vswr.data()) != 1) {
    error = "the DTF parameters of this trace do not allow a calculation";
    return false;
  }
  const std::vector<float>& shown = scaleTypeOfCode(t.scaleCode) == VIEW_VSWR ? vswr : rl;
  const double stop = t.dtfStop / kValueScale;
  for (int k = 0; k < kDtfPoints; ++k) {
    // Dividing by 500, not 501, puts the first point at 0 and the last exactly at the stop
    // distance: a dtfStop of 5000 is 50 m, in steps of 0.1 m.
    s.x.push_back(stop * k / (kDtfPoints - 1));
    s.y.push_back(shown[std::size_t(k)]);
  }
  s.xName = "Distance (m)";
  return true;
}

}  // namespace

// Works in stages, from the file's bytes to an image, to a checked image, to the structure. Null
// with `error` set when a stage fails.
std::unique_ptr<stTRACEFILE> linkTraceFromFile(const std::vector<std::uint8_t>& code, std::string& error) {
  TraceImage image;
  if (!traceImageDecode(code.data(), code.size(), image)) {
    error = "not a trace file (damaged, too large or of another kind)";
    return nullptr;
  }
  // Both checks come before traceFileDecode(), which has no result to report a bad value with.
  if (!traceImageSignatureKnown(image) || !traceFileValidate(image)) {
    error = "the trace file holds values no trace can have";
    return nullptr;
  }
  auto trace = std::make_unique<stTRACEFILE>();
  traceFileDecode(image, *trace);
  return trace;
}

// Appends to `s`, so the caller passes an empty one. Older files keep displayed values in `re`,
// which cannot be turned back into complex samples.
bool linkTraceSamples(const stTRACEFILE& t, LinkSamples& s, std::string& error) {
  if (!traceSignatureCurrent(t.signature)) {
    error = "an older trace file holds no complex samples";
    return false;
  }
  for (std::uint32_t k = 0; k < t.points; ++k) {
    s.mhz.push_back(t.freq[k] / kFreqScale);
    s.re.push_back(t.re[k] / kSampleScale);
    s.im.push_back(t.im[k] / kSampleScale);
  }
  return true;
}

bool linkBlockSamples(const std::vector<std::uint8_t>& block, LinkSamples& s, std::string& error) {
  const std::size_t n = block.size() / kBlockEntry;
  // The remainder needs its own test: 13 bytes would still give n = 1. The upper bound keeps a
  // block within the length of a trace.
  if (n == 0 || block.size() % kBlockEntry != 0 || n > std::size_t(TRACE_MAX_POINTS)) {
    error = "a current-data block of " + std::to_string(block.size()) + " bytes";
    return false;
  }
  const std::uint8_t* p = block.data();
  // The block is three arrays in a row, not records. With n = 2 (24 bytes) the frequencies are at
  // 0 and 4, the real parts at 8 and 12, the imaginary parts at 16 and 20.
  for (std::size_t k = 0; k < n; ++k) {
    s.mhz.push_back(bytes::getU32(p, 4 * k) / kFreqScale);
    s.re.push_back(bytes::getI32(p, 4 * (n + k)) / kSampleScale);
    s.im.push_back(bytes::getI32(p, 4 * (2 * n + k)) / kSampleScale);
  }
  return true;
}

// Starts from an empty series, so `s` may be reused. Three ways lead to the values: stored ones in
// older files, the DTF calculation, or a conversion sample by sample.
bool linkTraceSeries(const stTRACEFILE& t, LinkSeries& s, std::string& error) {
  s = LinkSeries{};
  s.title = std::string(t.modeName) + "  " + t.label;
  s.yName = quantityName(t);
  s.top = t.scaleTop / kValueScale;
  s.bottom = t.scaleBottom / kValueScale;
  if (!traceSignatureCurrent(t.signature)) {
    // Older files hold the values themselves: a DTF trace's by distance up
    // to its stop distance, the others' by frequency.
    const double stop = t.dtfStop / kValueScale;
    for (std::uint32_t k = 0; k < t.points; ++k) {
      // The stop distance belongs to the last point, hence points - 1; a single point sits at 0
      // instead of dividing by zero.
      s.x.push_back(isDtf(t) ? (t.points > 1 ? stop * k / (t.points - 1) : 0) : t.freq[k] / kFreqScale);
      // In these files `re` is the finished value times 100: 1850 reads as 18.5.
      s.y.push_back(t.re[k] / kValueScale);
    }
    s.xName = isDtf(t) ? "Distance (m)" : "Frequency (MHz)";
    return true;
  }
  if (isDtf(t)) return dtfSeries(t, s, error);
  for (std::uint32_t k = 0; k < t.points; ++k) {
    s.x.push_back(t.freq[k] / kFreqScale);
    s.y.push_back(sampleValue(t, t.re[k] / kSampleScale, t.im[k] / kSampleScale));
  }
  s.xName = "Frequency (MHz)";
  return true;
}

void linkWriteTouchstone(std::ostream& out, const LinkSamples& s, const std::string& comment) {
  if (!comment.empty()) out << "! " << comment << "\n";
  // The option line states the units of the rows below: MHz, S-parameters as real and imaginary
  // parts, 50 ohm reference. It must precede the data.
  out << "# MHz S RI R 50\n";
  char line[96];
  for (std::size_t k = 0; k < s.mhz.size(); ++k) {
    std::snprintf(line, sizeof line, "%.2f %.6f %.6f\n", s.mhz[k], s.re[k], s.im[k]);
    out << line;
  }
}

void linkWriteCsv(std::ostream& out, const LinkSeries& s) {
  out << s.xName << "," << s.yName << "\n";
  char line[64];
  for (std::size_t k = 0; k < s.x.size(); ++k) {
    std::snprintf(line, sizeof line, "%.4f,%.4f\n", s.x[k], s.y[k]);
    out << line;
  }
}

// ---- the chart

namespace {

constexpr int kWidth = 900, kHeight = 560;
// The margins leave a plot area of 900 - 90 - 30 = 780 by 560 - 50 - 70 = 440 pixels.
constexpr int kLeft = 90, kRight = 30, kTop = 50, kBottom = 70;
constexpr int kTicks = 10;
constexpr int kTextPx = 14, kTitlePx = 18;
const pic::Rgb kBackground{255, 255, 255}, kAxis{0, 0, 0}, kGrid{215, 215, 215}, kTrace{200, 30, 30};
const char* const kFontDefault = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string fontPath() {
  const char* env = std::getenv("MOONFISH_LINK_FONT");
  // A variable that is set but empty counts as unset.
  return env && *env ? env : kFontDefault;
}

std::string tickText(double v, double step) {
  char text[32];
  // As many decimals as the step needs: 0.05 gives 2, 20 gives 0. The 1e-9 keeps a logarithm that
  // lands just above a whole number from adding a digit.
  const int decimals = std::max(0, int(std::ceil(-std::log10(step) - 1e-9)));
  if (std::fabs(v) < step / 1000) v = 0;  // no "-0" from summed steps
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// A range widened to round ends; never empty.
void niceRange(double& lo, double& hi, double& step) {
  // A flat range gets a width of 1, as the logarithm below needs a positive span: 5 to 5 becomes
  // 4.5 to 5.5.
  if (!(hi > lo)) {
    lo -= 0.5;
    hi += 0.5;
  }
  // Rounds a tenth of the span up to 1, 2, 5 or 10 times a power of ten. For 3 to 87 the raw step
  // 8.4 becomes 10 and the ends move to 0 and 90.
  const double raw = (hi - lo) / kTicks;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  step = mag;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * mag) {
      step = m * mag;
      break;
    }
  lo = std::floor(lo / step) * step;
  hi = std::ceil(hi / step) * step;
}

}  // namespace

bool linkWritePlot(const std::string& pngPath, const LinkSeries& s, std::string& error) {
  if (s.x.empty()) {
    error = "nothing to plot";
    return false;
  }
  const pic::Font font(fontPath());
  if (!font.ok()) {
    error = "cannot load the font " + fontPath() + " (set MOONFISH_LINK_FONT)";
    return false;
  }
  double x0 = *std::min_element(s.x.begin(), s.x.end()), x1 = *std::max_element(s.x.begin(), s.x.end());
  double xStep = 1, yStep = 1;
  niceRange(x0, x1, xStep);
  // The instrument's scale when the trace has one, else the data's range.
  double yTop = s.top, yBottom = s.bottom;
  // Equal ends mean the trace brings no scale of its own; the comparison also keeps py() from
  // dividing by zero.
  if (!std::isfinite(yTop) || !std::isfinite(yBottom) || yTop == yBottom) {
    yBottom = *std::min_element(s.y.begin(), s.y.end());
    yTop = *std::max_element(s.y.begin(), s.y.end());
    niceRange(yBottom, yTop, yStep);
  } else {
    double lo = std::min(yTop, yBottom), hi = std::max(yTop, yBottom);
    // Only the step is wanted here: lo and hi are scratch copies, and the instrument's ends stay
    // as they are even if not round.
    niceRange(lo, hi, yStep);
  }
  // The top may be the smaller value. clamp() needs sorted bounds, while py() keeps the direction
  // by using yTop and yBottom.
  const double y0 = std::min(yTop, yBottom), y1 = std::max(yTop, yBottom);
  const int w = kWidth - kLeft - kRight, h = kHeight - kTop - kBottom;
  const auto px = [&](double x) { return kLeft + (x - x0) / (x1 - x0) * w; };
  // Values beyond the scale are drawn on its edge. With top 0 and bottom 50, the value 25 lies at
  // 50 + 25 / 50 * 440 = 270.
  const auto py = [&](double y) { return kTop + (yTop - std::clamp(y, y0, y1)) / (yTop - yBottom) * h; };

  pic::Canvas c(kWidth, kHeight, kBackground);
  // Half a step of slack keeps the last line despite the rounding error of repeated addition.
  for (double x = x0; x <= x1 + xStep / 2; x += xStep) {
    c.line(px(x), kTop, px(x), kTop + h, 1, kGrid);
    c.text(font, kTextPx, px(x), kTop + h + 6, tickText(x, xStep), kAxis, pic::Align::Centre);
  }
  // These ends need not be multiples of the step, so lines start at the first multiple inside: 3
  // to 47 with step 5 gives 5 to 45. The small slacks keep a line that falls on an end.
  for (double y = std::ceil(y0 / yStep - 1e-9) * yStep; y <= y1 + yStep / 1000; y += yStep) {
    c.line(kLeft, py(y), kLeft + w, py(y), 1, kGrid);
    c.text(font, kTextPx, kLeft - 6, py(y) - kTextPx / 2.0 - 2, tickText(y, yStep), kAxis, pic::Align::Right);
  }
  c.frameRect(kLeft, kTop, w + 1, h + 1, kAxis);
  // Joins neighbouring points, so a series of one point leaves the chart without a trace. Drawn
  // after the grid to lie on top of it.
  for (std::size_t k = 1; k < s.x.size(); ++k)
    c.line(px(s.x[k - 1]), py(s.y[k - 1]), px(s.x[k]), py(s.y[k]), 1.6, kTrace);
  c.text(font, kTitlePx, kWidth / 2.0, 14, s.title, kAxis, pic::Align::Centre);
  c.text(font, kTextPx, kLeft + w / 2.0, kHeight - 30, s.xName, kAxis, pic::Align::Centre);
  c.text(font, kTextPx, 10, kTop - 26, s.yName, kAxis, pic::Align::Left);
  if (!c.savePng(pngPath)) {
    error = "cannot write " + pngPath;
    return false;
  }
  return true;
}
