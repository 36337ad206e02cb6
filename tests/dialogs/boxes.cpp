/*
 * Boots the whole analyzer without a display for each dialog test, feeds it input through the
 * simulated board and touch panel, and checks the frames it shows. Input has to be queued before a
 * box runs, because the box holds the test's only thread until it closes. Pictures pass through
 * files in the test root: a request is left there, the next frame shown is stored beside it, and
 * savePng or textShown then reads it. A request must therefore come before the frame, and the
 * reading after it.
 */
#include "boxes.h"

#include <SDL_image.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <filesystem>

#include "core/global.h"
#include "app/mainloop.h"
#include "display/font.h"
#include "display/ui.h"
#include "menu/keypad.h"
#include "menu/msgbox.h"
#include "services/progress.h"
#include "sim/instrument.h"
#include "support/headless.h"

namespace {

// Samples of one panel reading: a tap lasts one reading, then the finger lifts.
constexpr int kSamplesPerReading = 5;

std::string pngFolder() {
  const char* dir = std::getenv("MOONFISH_TEST_PNG_DIR");
  const std::string folder = dir ? dir : std::string(MOONFISH_BINARY_DIR) + "/test-png";
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace

void Boxes::SetUp() {
  useHeadlessDisplay();
  // The boot reads the settings, so a derived fixture has to place its files before mainInit.
  prepareRoot();
  testing::internal::CaptureStdout();
  const int booted = mainInit();
  // Taking the text ends the capture, which must happen before the assertion can leave SetUp. The
  // console output is printed only when the boot fails.
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(booted, 1) << console;
  ASSERT_EQ(msgboxInit(), 1);
  ASSERT_EQ(prgsInit(), 1);
  keypadHardKeysOn();
  keypadBufClear();
  sim::board().setKeyPacing(true);
}

void Boxes::TearDown() {
  // MissingPictureFailsInit has already freed the boxes and had msgboxInit fail, so msgboxFree has
  // to stand a second call.
  msgboxFree();
  prgsFree();
  releaseAnalyzer();
}

void Boxes::queue(const std::vector<int>& keys) {
  for (int k : keys) {
    if (k == DIAL_UP || k == DIAL_DOWN)
      sim::board().pushDial(k == DIAL_UP);
    else
      sim::board().pushKey(std::uint8_t(k));
  }
}

// Runs the touch calibration backwards: screen x 15 to 785 spans cal[0] to cal[2], and y 15 to 465
// spans cal[1] to cal[3]. With the calibration 0, 91, 645, -364 the pixel (169, 105) becomes raw
// (129, 0). The calibration comes from the loaded settings, so taps can be queued only after the
// boot.
void Boxes::queueTap(int x, int y) {
  const std::int16_t* cal = systemGet()->touchCal;
  const int rawX = int(std::lround((x - 15) * double(cal[2] - cal[0]) / 770 + cal[0]));
  const int rawY = int(std::lround((y - 15) * double(cal[3] - cal[1]) / 450 + cal[1]));
  sim::touchPanel().queueTap(rawX, rawY, kSamplesPerReading, kSamplesPerReading);
}

void Boxes::requestPng(const std::string& name) const {
  std::filesystem::create_directories(root.at("/sim"));
  root.writeText("/sim/screenshot.request", name + ".png\n");
}

void Boxes::savePng(const std::string& name) const {
  const std::string shot = root.at("/sim/" + name + ".png");
  // A failed assertion leaves only this function; the calling test goes on.
  ASSERT_TRUE(std::filesystem::exists(shot)) << "no frame shown for " << name;
  std::filesystem::copy_file(shot, pngFolder() + "/" + name + ".png",
                             std::filesystem::copy_options::overwrite_existing);
}

namespace {

std::uint32_t pixelAt(SDL_Surface* s, int x, int y) {
  std::uint32_t v = 0;
  const int bpp = s->format->BytesPerPixel;
  std::memcpy(&v, static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * bpp, std::size_t(bpp));
  return v;
}

// The surfaces may differ in pixel format, so each pixel is decoded with its own format first. A
// difference of up to 4 per channel allows for rounding between formats: 200 matches 204 but not
// 205.
bool sameColour(SDL_Surface* a, std::uint32_t pa, SDL_Surface* b, std::uint32_t pb) {
  Uint8 ra, ga, ba, rb, gb, bb;
  SDL_GetRGB(pa, a->format, &ra, &ga, &ba);
  SDL_GetRGB(pb, b->format, &rb, &gb, &bb);
  return std::abs(ra - rb) <= 4 && std::abs(ga - gb) <= 4 && std::abs(ba - bb) <= 4;
}

}  // namespace

// Draws the text alone on a scratch surface and uses its pixels as a mask over the frame. If 197
// of 200 drawn pixels have the right colour in the frame, the result is 0.985.
double Boxes::textShown(const std::string& name, int font, int x, int y, const std::string& text, int slot) const {
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> shot(IMG_Load(root.at("/sim/" + name + ".png").c_str()),
                                                            SDL_FreeSurface);
  // A missing picture gives -1 too, which fails a check for a minimum share.
  if (!shot) return -1;
  const SDL_PixelFormat* f = uiGetBuffer()->format;
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> scratch(
      SDL_CreateRGBSurface(SDL_SWSURFACE, shot->w, shot->h, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask),
      SDL_FreeSurface);
  // Magenta marks untouched pixels, so text in that very colour would count as not drawn.
  const std::uint32_t empty = SDL_MapRGB(scratch->format, 255, 0, 255);
  SDL_FillRect(scratch.get(), nullptr, empty);
  if (text.size() == 1)
    fontDrawChar(scratch.get(), font, x, y, std::uint8_t(text[0]), uiGetColor(slot), TEXT_PLAIN);
  else
    fontDrawText(scratch.get(), font, x, y, text.c_str(), uiGetColor(slot), TEXT_PLAIN);
  int inked = 0, matched = 0;
  for (int py = 0; py < scratch->h; ++py)
    for (int px = 0; px < scratch->w; ++px) {
      const std::uint32_t ink = pixelAt(scratch.get(), px, py);
      if (ink == empty) continue;
      ++inked;
      matched += sameColour(scratch.get(), ink, shot.get(), pixelAt(shot.get(), px, py));
    }
  return inked ? double(matched) / inked : -1;
}

void Boxes::showMeasurement() {
  for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(mainPass(pass == 0));
}
