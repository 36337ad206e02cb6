// mkpictures: draws every picture of the instrument image.
//
//   mkpictures KORVALE_DIR SANS SANS_BOLD CJK_SC
//
// Pictures go to KORVALE_DIR/img, the recovery program's window icon to
// KORVALE_DIR/recovery.
//
// Screen geometry the pictures must match: the chart rectangle (x 141, y 58,
// w 499, h 330, ten by ten divisions), the soft-key column at x 651 with six
// keys 75 pixels apart from y 31, and the Smith grid around (427, 231) with
// radius 168 (the Smith picture sits at (250, 56)). Pure blue is the colour
// key: those pixels are transparent when the analyzer blits the picture.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "canvas.h"

namespace {

using pic::Align;
using pic::Canvas;
using pic::Font;
using pic::kKey;
using pic::Rgb;

constexpr double kPi = 3.14159265358979323846;

// One palette for every picture.
namespace colour {
constexpr Rgb screenTop{22, 30, 50}, screenBottom{10, 14, 26};
constexpr Rgb header{30, 42, 68};
constexpr Rgb panel{24, 32, 52}, panelEdge{72, 90, 126};
constexpr Rgb chart{0, 0, 0}, grid{70, 78, 96}, chartEdge{160, 170, 190};
constexpr Rgb faceTop{240, 243, 249}, faceBottom{204, 213, 228}, faceEdge{104, 118, 146};
constexpr Rgb columnTop{46, 56, 80}, columnBottom{28, 34, 52};
constexpr Rgb accent{255, 155, 38};
constexpr Rgb white{255, 255, 255}, ink{24, 28, 38}, dim{150, 160, 180};
// Title bars: the common and save boxes write black titles; the input and
// error pictures carry black titles in some boxes and white ones in others
// (confirmation, delete), so their bars sit at mid luminance where both read.
constexpr Rgb titleBar{158, 176, 206}, titleBarMid{100, 118, 150}, errorBar{188, 88, 78}, body{30, 40, 70};
constexpr Rgb paper{226, 231, 239}, metal{178, 184, 194}, metalDark{110, 116, 128};
constexpr Rgb good{60, 200, 110}, bad{220, 60, 50};
}  // namespace colour

struct Fonts {
  Font sans, bold, cjk;
};

// Chart rectangle and its divisions.
constexpr int kChartX = 141, kChartY = 58, kChartW = 499, kChartH = 330, kDivisions = 10;
// Soft-key column.
constexpr int kColumnX = 651, kColumnW = 149, kKeyTop = 31, kKeyPitch = 75, kKeyH = 72, kKeys = 6;
// Smith chart: picture origin, centre and radius on the screen.
constexpr int kSmithX = 250, kSmithY = 56, kSmithSize = 350, kSmithCx = 427, kSmithCy = 231, kSmithR = 168;

bool endsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool save(const Canvas& c, const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  const bool ok = endsWith(name, ".jpg") ? c.saveJpeg(path, 92) : endsWith(name, ".png") ? c.savePng(path) : c.saveBmp(path);
  if (!ok) std::fprintf(stderr, "mkpictures: cannot write %s\n", path.c_str());
  return ok;
}

// Screen background shared by the measurement screens: header, main panel.
Canvas screenBackground() {
  Canvas c(800, 480, colour::screenBottom);
  c.gradientRect(0, 0, 800, 480, colour::screenTop, colour::screenBottom);
  c.gradientRect(0, 0, kColumnX, 50, colour::header, colour::screenTop);
  c.fillRect(0, 49, kColumnX, 1, colour::panelEdge);
  c.roundRect(6, 52, 643, 422, 6, colour::panelEdge);
  c.roundRect(7, 53, 641, 420, 5, colour::panel);
  return c;
}

Canvas base() {
  Canvas c = screenBackground();
  c.fillRect(kChartX, kChartY, kChartW + 1, kChartH + 1, colour::chart);
  // Lines fall where the plot puts the division values: x = 141 + i * 49.9, y = 58 + 33 i.
  for (int i = 1; i < kDivisions; ++i) {
    const int x = kChartX + int(std::lround(i * kChartW / double(kDivisions)));
    const int y = kChartY + i * kChartH / kDivisions;
    c.dottedLine(x, kChartY, x, kChartY + kChartH, 2, 2, colour::grid);
    c.dottedLine(kChartX, y, kChartX + kChartW, y, 2, 2, colour::grid);
  }
  c.frameRect(kChartX, kChartY, kChartW + 1, kChartH + 1, colour::chartEdge);
  return c;
}

Canvas gageBase() {
  Canvas c = screenBackground();
  c.roundRect(18, 62, 619, 378, 8, {34, 44, 70});
  return c;
}

// One soft key, drawn into a picture at (x, y).
void softKey(Canvas& c, int x, int y, Rgb top, Rgb bottom, Rgb edge, int edgeWidth, bool aa) {
  c.roundRect(x, y, kColumnW - 6, kKeyH, 7, edge, aa);
  c.roundGradient(x + edgeWidth, y + edgeWidth, kColumnW - 6 - 2 * edgeWidth, kKeyH - 2 * edgeWidth,
                  7 - edgeWidth, top, bottom, aa);
}

Canvas menuPanel() {
  Canvas c(kColumnW, 480, colour::columnBottom);
  c.gradientRect(0, 0, kColumnW, 480, colour::columnTop, colour::columnBottom);
  c.fillRect(0, 0, 1, 480, colour::panelEdge);
  c.roundGradient(3, 2, kColumnW - 6, 27, 6, colour::faceTop, colour::faceBottom);
  for (int i = 0; i < kKeys; ++i)
    softKey(c, 3, kKeyTop + kKeyPitch * i, colour::faceTop, colour::faceBottom, colour::faceEdge, 1, true);
  return c;
}

// Button pictures are blitted at (651, 31 + 75 i) over the panel: the
// corners stay transparent.
Canvas buttonPushed() {
  Canvas c(kColumnW, kKeyPitch, kKey);
  softKey(c, 3, 0, {176, 192, 220}, {214, 224, 240}, {60, 74, 104}, 2, false);
  return c;
}

Canvas buttonSelected() {
  Canvas c(kColumnW, kKeyPitch, kKey);
  softKey(c, 3, 0, {255, 246, 222}, {255, 226, 172}, colour::accent, 2, false);
  return c;
}

// The reflection coefficient plane: z = r + jx maps to (z - 1) / (z + 1).
Canvas smith() {
  Canvas c(kSmithSize, kSmithSize, colour::chart);
  const double cx = kSmithCx - kSmithX, cy = kSmithCy - kSmithY, R = kSmithR;
  const Rgb line{96, 108, 132};
  for (double r : {0.2, 0.5, 1.0, 2.0, 4.0, 10.0})  // resistance circles
    c.ring(cx + R * r / (1 + r), cy, R / (1 + r), 1.0, line);
  for (double x : {0.2, 0.5, 1.0, 2.0, 4.0, 10.0})  // reactance arcs, above (+) and below (-)
    for (double s : {1.0, -1.0}) c.ringInside(cx + R, cy - s * R / x, R / x, 1.0, cx, cy, R, line);
  c.line(cx - R, cy, cx + R, cy, 1.0, line);
  c.ring(cx, cy, R, 1.6, colour::chartEdge);
  // Outside the chart the picture is transparent: below the blacked-out
  // area of the screen the panel shows through.
  for (int y = 0; y < kSmithSize; ++y)
    for (int x = 0; x < kSmithSize; ++x)
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > R + 2.5) c.set(x, y, kKey);
  return c;
}

Canvas gauge() {
  // Blitted at (300, 85) on the power meter screen; its corners match that panel.
  Canvas c(290, 290, {34, 44, 70});
  const double cx = 145, cy = 145;
  c.disc(cx, cy, 143, colour::panelEdge);
  c.disc(cx, cy, 140, {16, 20, 32});
  c.disc(cx, cy, 136, {22, 28, 44});
  c.arc(cx, cy, 96, 5, -30, 210, {64, 74, 96});
  // 240 degrees from 210 (scale minimum) clockwise to -30 (maximum), eight divisions.
  for (int i = 0; i <= 40; ++i) {
    const double a = (210 - 6.0 * i) * kPi / 180;
    const bool major = i % 5 == 0;
    const double r0 = major ? 100 : 104, r1 = 112;
    c.line(cx + r0 * std::cos(a), cy - r0 * std::sin(a), cx + r1 * std::cos(a), cy - r1 * std::sin(a),
           major ? 2.2 : 1.0, major ? colour::white : colour::dim);
  }
  c.disc(cx, cy, 9, colour::metalDark);
  c.disc(cx, cy, 6, colour::metal);
  return c;
}

Canvas powerGage() {
  Canvas c(520, 44, colour::panel);
  c.roundRect(0, 0, 520, 44, 6, colour::panelEdge);
  c.roundRect(2, 2, 516, 40, 5, {16, 20, 32});
  for (int i = 0; i <= 8; ++i) {
    const int x = 10 + i * 500 / 8;
    c.fillRect(x, 28, 1, 10, colour::white);
    if (i < 8)
      for (int k = 1; k < 5; ++k) c.fillRect(x + k * 500 / 40, 33, 1, 5, colour::dim);
  }
  c.roundRect(10, 10, 500, 12, 3, {44, 52, 72});
  return c;
}

struct Brand {
  const char* file;
  const char* name;
  const char* company;
  Rgb top, bottom, accent;
};

// Boot picture: the boot progress line is written at (300, 390), so that
// band stays plain.
Canvas boot(const Fonts& f, const Brand& b) {
  Canvas c(800, 480, b.bottom);
  c.gradientRect(0, 0, 800, 480, b.top, b.bottom);
  // A swept-reflection trace as the backdrop.
  std::vector<double> pts;
  for (int x = 0; x <= 800; x += 2) {
    const double t = x / 800.0;
    pts.push_back(x);
    pts.push_back(352 - 42 * std::exp(-std::pow((t - 0.62) / 0.04, 2)) - 10 * std::sin(t * 19) * (1 - t));
  }
  for (std::size_t i = 2; i + 1 < pts.size(); i += 2)
    c.line(pts[i - 2], pts[i - 1], pts[i], pts[i + 1], 2.0, pic::mix(b.bottom, b.accent, 0.45));
  c.text(f.bold, 96, 400, 90, b.name, colour::white, Align::Centre);
  c.fillRect(250, 222, 300, 3, b.accent);
  c.text(f.sans, 26, 400, 236, "RF Cable & Antenna Analyzer", {220, 228, 240}, Align::Centre);
  c.text(f.sans, 18, 400, 274, "25 MHz - 4000 MHz", {170, 182, 204}, Align::Centre);
  c.text(f.sans, 16, 400, 440, b.company, {170, 182, 204}, Align::Centre);
  return c;
}

// Icons of the mode-selection picture, drawn in a 90 x 70 box at (x, y).
void iconCable(Canvas& c, int x, int y) {
  c.line(x + 5, y + 50, x + 60, y + 20, 10, colour::metalDark);
  c.line(x + 5, y + 50, x + 60, y + 20, 6, {40, 44, 52});
  c.roundRect(x + 58, y + 8, 26, 22, 4, colour::metal);
}
void iconAmplifier(Canvas& c, int x, int y, bool gain) {
  c.line(x, y + 35, x + 20, y + 35, 3, colour::white);
  c.line(x + 70, y + 35, x + 90, y + 35, 3, colour::white);
  if (gain) {
    c.polygon({x + 20.0, y + 8.0, x + 20.0, y + 62.0, x + 70.0, y + 35.0}, colour::good);
  } else {
    c.roundRect(x + 20, y + 15, 50, 40, 3, colour::accent);
    for (int k = 0; k < 4; ++k) c.line(x + 26 + 10 * k, y + 47, x + 34 + 10 * k, y + 23, 2, colour::ink);
  }
}
void iconMeter(Canvas& c, int x, int y) {
  c.arc(x + 45, y + 55, 38, 4, 20, 160, colour::white);
  c.line(x + 45, y + 55, x + 70, y + 28, 3, colour::bad);
  c.disc(x + 45, y + 55, 5, colour::metal);
}
void iconSine(Canvas& c, int x, int y) {
  double px = x, py = y + 35;
  for (int k = 1; k <= 90; ++k) {
    const double nx = x + k, ny = y + 35 - 25 * std::sin(k * 2 * kPi / 45);
    c.line(px, py, nx, ny, 3, colour::good);
    px = nx, py = ny;
  }
}

Canvas selectMenu(const Fonts& f, const char* brand) {
  Canvas c(635, 361, colour::panel);
  c.gradientRect(0, 0, 635, 361, {30, 40, 66}, {18, 24, 40});
  struct Tile {
    const char* label;
    std::function<void(Canvas&, int, int)> icon;
  };
  const Tile tiles[] = {
      {"Cable Loss", iconCable},
      {"Insertion Gain", [](Canvas& k, int x, int y) { iconAmplifier(k, x, y, true); }},
      {"Insertion Loss", [](Canvas& k, int x, int y) { iconAmplifier(k, x, y, false); }},
      {"Power Meter", iconMeter},
      {"Signal Source", iconSine},
  };
  const int w = 190, h = 140;
  for (int i = 0; i < 5; ++i) {
    const int row = i / 3, col = i % 3;
    const int n = row == 0 ? 3 : 2;
    const int x0 = (635 - n * w - (n - 1) * 16) / 2 + col * (w + 16), y0 = 26 + row * (h + 24);
    c.roundRect(x0, y0, w, h, 10, colour::panelEdge);
    c.roundGradient(x0 + 2, y0 + 2, w - 4, h - 4, 8, {44, 58, 92}, {30, 38, 62});
    tiles[i].icon(c, x0 + (w - 90) / 2, y0 + 18);
    c.text(f.bold, 17, x0 + w / 2.0, y0 + 100, tiles[i].label, colour::white, Align::Centre);
  }
  if (brand[0]) c.text(f.bold, 18, 620, 332, brand, colour::accent, Align::Right);
  return c;
}

// Message boxes float over any screen: hard-edged rounded corners in the key colour.
Canvas messageBox(int w, int h, Rgb bar, int barHeight) {
  Canvas c(w, h, kKey);
  c.roundRect(0, 0, w, h, 8, {200, 208, 224}, false);
  c.roundRect(2, 2, w - 4, h - 4, 6, colour::body, false);
  c.roundGradient(2, 2, w - 4, barHeight, 6, pic::mix(bar, colour::white, 0.12), bar, false);
  c.fillRect(2, barHeight + 1, w - 4, 1, colour::faceEdge);
  return c;
}

Canvas errorBox() {
  Canvas c = messageBox(320, 190, colour::errorBar, 36);
  // A warning sign at the right of the title bar.
  c.polygon({286, 8, 274, 30, 298, 30}, colour::ink);
  c.polygon({286, 11, 277, 28, 295, 28}, {255, 214, 60});
  c.fillRect(285, 16, 2, 7, colour::ink);
  c.fillRect(285, 25, 2, 2, colour::ink);
  return c;
}

// Progress box: title at (14, 7), trough for the bar at (14, 51) 228 x 27,
// percentage at (252, 59), subtitle at (14, 96).
Canvas progressBox(int titleHeight) {
  Canvas c(340, 126, kKey);
  c.roundRect(0, 0, 340, 126, 8, {200, 208, 224}, false);
  c.roundRect(2, 2, 336, 122, 6, colour::body, false);
  c.roundGradient(2, 2, 336, titleHeight, 6, {56, 72, 112}, {40, 52, 84}, false);
  c.fillRect(11, 48, 234, 33, colour::faceEdge);
  c.fillRect(13, 50, 230, 29, {236, 240, 246});
  return c;
}

// Marker side panel: a narrow strip with the word standing upright.
Canvas markerScene(const Fonts& f) {
  Canvas c(20, 172, colour::panel);
  c.roundGradient(0, 0, 20, 172, 5, {60, 76, 112}, {36, 46, 72});
  const char* word = "MARKER";
  for (int i = 0; word[i]; ++i)
    c.text(f.bold, 13, 10, 22 + 22 * i, std::string(1, word[i]), colour::white, Align::Centre);
  return c;
}

// Calibration prompts, shown in the chart area: the two RF ports on the
// instrument's top edge and what to fit to them.
void connectorPort(Canvas& c, const Fonts& f, int x, const char* label) {
  c.text(f.bold, 16, x, 20, label, colour::white, Align::Centre);
  c.roundRect(x - 28, 50, 56, 52, 4, colour::metalDark);
  c.roundRect(x - 22, 100, 44, 36, 3, colour::metal);  // thread, out of the case
  for (int k = 0; k < 5; ++k) c.fillRect(x - 22, 104 + 7 * k, 44, 2, colour::metalDark);
  c.disc(x, 136, 5, colour::ink);
}

void standard(Canvas& c, const Fonts& f, int x, const char* name, Rgb body) {
  // Arrow from the standard up to the port, then the standard itself.
  c.line(x, 196, x, 150, 3, colour::accent);
  c.polygon({x - 9.0, 156.0, x + 9.0, 156.0, double(x), 142.0}, colour::accent);
  c.roundRect(x - 22, 200, 44, 26, 3, colour::metal);
  for (int k = 0; k < 3; ++k) c.fillRect(x - 22, 204 + 7 * k, 44, 2, colour::metalDark);
  c.roundRect(x - 34, 226, 68, 60, 6, body);
  c.text(f.bold, 15, x, 246, name, colour::white, Align::Centre);
}

Canvas calPrompt(const Fonts& f, const std::string& step) {
  Canvas c(499, 330, colour::paper);
  c.gradientRect(0, 0, 499, 330, {236, 240, 246}, {206, 213, 226});
  c.roundRect(40, 6, 419, 96, 12, {62, 70, 86});
  c.roundRect(44, 10, 411, 88, 10, {84, 94, 114});
  const int p1 = 160, p2 = 340;
  connectorPort(c, f, p1, "PORT 1");
  connectorPort(c, f, p2, "PORT 2");
  const Rgb openC{60, 120, 200}, shortC{200, 70, 60}, loadC{40, 150, 90};
  if (step == "1P-O") standard(c, f, p1, "OPEN", openC);
  if (step == "1P-S") standard(c, f, p1, "SHORT", shortC);
  if (step == "1P-L") standard(c, f, p1, "LOAD", loadC);
  if (step == "2P-LL") {
    standard(c, f, p1, "LOAD", loadC);
    standard(c, f, p2, "LOAD", loadC);
  }
  if (step == "2P-Thru") {
    // A cable loop between the two ports.
    double px = p1, py = 150;
    for (int k = 1; k <= 60; ++k) {
      const double t = k / 60.0;
      const double nx = p1 + (p2 - p1) * t, ny = 150 + 120 * std::sin(t * kPi);
      c.line(px, py, nx, ny, 9, {40, 44, 52});
      px = nx, py = ny;
    }
    for (int x : {p1, p2}) c.roundRect(x - 16, 130, 32, 30, 3, colour::metal);
    c.text(f.bold, 16, (p1 + p2) / 2.0, 240, "THRU", colour::ink, Align::Centre);
  }
  return c;
}

// Power meter guide pictures: the sensor and its cable to the instrument.
Canvas sensorPicture(const Fonts& f, const Font& textFont, const std::string& line1, bool failed) {
  Canvas c(600, 330, colour::panel);
  c.gradientRect(0, 0, 600, 330, {36, 46, 74}, {20, 26, 42});
  c.roundRect(40, 60, 180, 120, 12, {62, 70, 86});
  c.roundRect(46, 66, 168, 108, 9, {84, 94, 114});
  c.roundRect(200, 104, 24, 30, 4, colour::metal);  // sensor port
  double px = 224, py = 119;
  for (int k = 1; k <= 60; ++k) {
    const double t = k / 60.0;
    const double nx = 224 + 160 * t, ny = 119 + 40 * std::sin(t * kPi);
    c.line(px, py, nx, ny, 7, {24, 26, 30});
    px = nx, py = ny;
  }
  c.roundRect(384, 96, 130, 48, 10, failed ? Rgb{120, 120, 128} : Rgb{190, 196, 206});
  c.roundRect(514, 104, 26, 32, 4, colour::metal);
  c.text(f.bold, 14, 449, 112, "SENSOR", colour::ink, Align::Centre);
  if (failed) {
    c.line(420, 60, 480, 180, 8, colour::bad);
    c.line(480, 60, 420, 180, 8, colour::bad);
  } else {
    c.polygon({300, 196, 320, 176, 320, 188, 350, 188, 350, 204, 320, 204, 320, 216}, colour::accent);
  }
  c.text(textFont, 24, 300, 250, line1, failed ? Rgb{255, 170, 150} : colour::white, Align::Centre);
  return c;
}

// RF source level pictures, shown at (90, 150): the level and where it sits
// on the -30 ... +10 dBm range.
Canvas levelPicture(const Fonts& f, int level) {
  Canvas c(460, 220, colour::panel);
  c.roundRect(0, 0, 460, 220, 10, colour::panelEdge);
  c.roundGradient(2, 2, 456, 216, 8, {40, 52, 84}, {26, 34, 56});
  c.text(f.bold, 15, 230, 12, "RF OUTPUT LEVEL", colour::dim, Align::Centre);
  const std::string value = (level > 0 ? "+" : "") + std::to_string(level) + " dBm";
  c.text(f.bold, 64, 230, 36, value, colour::white, Align::Centre);
  const int x0 = 40, x1 = 420, y = 150;
  auto xOf = [&](int dbm) { return x0 + (x1 - x0) * (dbm + 30) / 40.0; };
  c.roundRect(x0, y, x1 - x0, 16, 4, {16, 20, 32});
  c.roundGradient(x0, y, xOf(level) - x0, 16, 4, colour::good, {30, 150, 80});
  for (int dbm = -30; dbm <= 10; dbm += 10) {
    c.fillRect(int(xOf(dbm)), y + 20, 1, 8, colour::white);
    c.text(f.sans, 13, xOf(dbm), y + 32, std::to_string(dbm), colour::dim, Align::Centre);
  }
  return c;
}

// The recovery program's window icon: an upgrade arrow on the brand blue.
Canvas recoveryIcon() {
  Canvas c(64, 64, colour::screenBottom);
  c.roundGradient(2, 2, 60, 60, 12, {40, 90, 170}, {18, 40, 90});
  c.polygon({32, 10, 52, 32, 40, 32, 40, 52, 24, 52, 24, 32, 12, 32}, colour::white);
  return c;
}

bool makeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: mkpictures KORVALE_DIR SANS SANS_BOLD CJK_SC\n");
    return 2;
  }
  const std::string korvale = argv[1];
  const std::string dir = korvale + "/img";
  const Fonts f{Font(argv[2]), Font(argv[3]), Font(argv[4])};
  if (!f.sans.ok() || !f.bold.ok() || !f.cjk.ok()) {
    std::fprintf(stderr, "mkpictures: cannot open the fonts\n");
    return 1;
  }
  bool ok = makeFolder(dir) && makeFolder(korvale + "/recovery") &&
            save(recoveryIcon(), korvale + "/recovery", "icontemp.png") && save(base(), dir, "base.bmp") && save(gageBase(), dir, "gage_base.bmp") &&
            save(menuPanel(), dir, "menu.bmp") && save(buttonPushed(), dir, "button_push.bmp") &&
            save(buttonSelected(), dir, "button_select3.bmp") && save(smith(), dir, "smith.bmp") &&
            save(gauge(), dir, "gauge.bmp") && save(powerGage(), dir, "power_gage.bmp");

  const Brand brands[] = {
      {"boot_korvale.bmp", "Korvale", "Korvale Co.,Ltd.", {22, 44, 92}, {6, 12, 30}, {80, 160, 255}},
      {"boot_8b.bmp", "Ulma", "Ulma Instrument", {16, 70, 72}, {4, 20, 24}, {70, 210, 200}},
      {"quandel.bmp", "HVI", "VA Dududeruder Er.,Uri.", {70, 30, 40}, {20, 8, 12}, {240, 120, 110}},
      {"boot_zolt.bmp", "ZOLT", "ZOLT", {40, 56, 30}, {10, 16, 8}, {255, 155, 38}},
  };
  for (const Brand& b : brands) ok = ok && save(boot(f, b), dir, b.file);
  ok = ok && save(selectMenu(f, ""), dir, "select_menu_KV.bmp") &&
       save(selectMenu(f, "ZOLT"), dir, "select_menu_ZOLT.bmp");

  ok = ok && save(messageBox(320, 190, colour::titleBar, 36), dir, "mgsbox_common_scene.bmp") &&
       save(errorBox(), dir, "mgsbox_error_scene.bmp") &&
       save(messageBox(340, 160, colour::titleBarMid, 36), dir, "mgsbox_input.bmp") &&
       save(messageBox(450, 146, colour::titleBar, 36), dir, "mgsbox_save.bmp") &&
       save(progressBox(40), dir, "prgsbar_scene.bmp") && save(progressBox(44), dir, "prgsbar_scene_china.bmp") &&
       save(markerScene(f), dir, "marker_scene.bmp");

  for (const char* step : {"1P-O", "1P-S", "1P-L", "2P-LL", "2P-Thru"})
    ok = ok && save(calPrompt(f, step), dir, std::string(step) + ".jpg");

  ok = ok && save(sensorPicture(f, f.bold, "Connect the power sensor", false), dir, "PM_Guide.jpg") &&
       save(sensorPicture(f, f.cjk, "请连接功率传感器", false), dir, "PM_Guide_ch.jpg") &&
       save(sensorPicture(f, f.bold, "Power sensor not responding", true), dir, "PM_Fail.jpg") &&
       save(sensorPicture(f, f.cjk, "功率传感器无响应", true), dir, "PM_Fail_ch.jpg");
  for (int level = 0; level <= 10; ++level)
    ok = ok && save(levelPicture(f, level), dir, "PM_" + std::to_string(level) + "dBm.jpg");
  for (int level = -20; level >= -30; --level)
    ok = ok && save(levelPicture(f, level), dir, "PM_" + std::to_string(level) + "dBm.jpg");
  return ok ? 0 : 1;
}
