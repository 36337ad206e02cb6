// The cached bottom layers of the frame (background, soft-key column, title):
// after each kind of change they show, the frame equals one drawn afresh, and
// frames without a change leave the cache as it is.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/mainloop.h"
#include "core/global.h"
#include "display/layercache.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "menu/frame.h"
#include "menu/menu.h"
#include "menu/menuscript.h"
#include "support/headless.h"
#include "support/testroot.h"

namespace {

// Parts of the frame that only the bottom layers draw: the soft-key column
// and the title row right of the clock.
const SDL_Rect kOwnedByLayers[] = {{651, 0, 149, 480}, {160, 0, 480, 52}};

// Copies both areas row by row into one flat list: 149 x 480 + 480 x 52 = 96480 pixels, in the
// same order on each call, so two results can be compared index by index. Rows are found through
// the pitch, which counts bytes and may exceed the visible width.
std::vector<Uint16> ownedPixels() {
  SDL_Surface* s = uiGetBuffer();
  std::vector<Uint16> out;
  SDL_LockSurface(s);
  for (const SDL_Rect& r : kOwnedByLayers)
    for (int y = r.y; y < r.y + r.h; ++y) {
      const auto* row = reinterpret_cast<const Uint16*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
      out.insert(out.end(), row + r.x, row + r.x + r.w);
    }
  SDL_UnlockSurface(s);
  return out;
}

// Counts unequal positions over the shared length only; both lists must come from ownedPixels()
// for the count to cover everything.
std::size_t differing(const std::vector<Uint16>& a, const std::vector<Uint16>& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

// Gives nullptr when there is no current menu or it holds no value item. The pointer is borrowed
// from the menu.
stMENUITEM* firstValueItem() {
  stMENU* m = menuscGetCurrent();
  for (int i = 0; m && i < m->count; ++i)
    if (m->items[std::size_t(i)]->kind == ITEM_KIND_VALUE) return m->items[std::size_t(i)].get();
  return nullptr;
}

// One parameter of the suite: the name ends up in the test's name, so it must be unique and
// alphanumeric.
struct Change {
  const char* name;
  std::function<void()> apply;
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

// The menu entries look their item up when applied, not when this table is built, since the menu
// exists only after boot.
const Change kChanges[] = {
    {"View", [] { vswrSetScaleType(VIEW_RL); }},
    {"MenuValue", [] { menuUpdateItem(firstValueItem()->id, 123.45, "MHz", MENU_UPDATE_FLOAT2); }},
    {"MenuLabel", [] { menuUpdateLabel(firstValueItem()->id, "Renamed"); }},
    {"MenuChoiceKind", [] { menuChangeItemProperty(firstValueItem()->id, ITEM_KIND_DISABLED); }},
    {"Colour", [] { uiSetColor(COLOR_BLUE, 200, 40, 40); }},
    {"SmithView", [] { statusGet()->smithView = 1; }},
    {"Mode", [] { uiSetObject(OBJECT_CABLE); }},
};

class Layers : public ::testing::TestWithParam<Change> {
 protected:
  // Boots with the console captured; the outcome is kept for the test body to assert.
  void SetUp() override {
    useHeadlessDisplay();
    testing::internal::CaptureStdout();
    booted = mainInit() == 1;
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override { releaseAnalyzer(); }
  TestRoot root;
  bool booted = false;
};

TEST_P(Layers, FrameAfterAChangeEqualsOneDrawnAfresh) {
  ASSERT_TRUE(booted);
  for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(mainPass(pass == 0));
  ASSERT_NE(firstValueItem(), nullptr);
  // Unchanged frames copy the layers kept.
  const unsigned draws = layerCacheDraws();
  for (int pass = 0; pass < 3; ++pass) ASSERT_EQ(uiDrawAllObject(), 1);
  EXPECT_EQ(layerCacheDraws(), draws);
  const std::vector<Uint16> before = ownedPixels();

  GetParam().apply();
  ASSERT_EQ(uiDrawAllObject(), 1);
  const std::vector<Uint16> cached = ownedPixels();
  // Guards the comparison below, which a change without visible effect would pass trivially.
  EXPECT_GT(differing(before, cached), 0u) << "the change shows nowhere in the layers";
  // Forces the layers to be drawn again, giving the reference for the cached frame.
  layerCacheInvalidate();
  ASSERT_EQ(uiDrawAllObject(), 1);
  EXPECT_EQ(differing(cached, ownedPixels()), 0u);
}

INSTANTIATE_TEST_SUITE_P(EachChange, Layers, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

}  // namespace
