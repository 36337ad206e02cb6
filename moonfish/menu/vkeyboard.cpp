// The on-screen keyboard of the save box: layout, case, cursor and drawing.
#include "menu/vkeyboard.h"

#include <array>
#include <cstring>

#include "core/global.h"
#include "display/font.h"
#include "display/ui.h"

namespace {

// Keeps a grid of keys as one flat character table, a cursor cell and the place of the last
// drawing, all in file state. vkeySetCase overwrites the active copy of the table and vkeyCode
// reads that copy, so drawing and key lookup follow a case change together. The cursor functions
// keep the cursor inside the grid, which lets vkeyDraw use it unchecked.
constexpr int kKeys = VKEY_ROWS * VKEY_COLS;
// One table: the active copy, then the upper- and lower-case sets.
constexpr char kLayoutInit[3 * kKeys + 1] =
    "1234567890QWERTYUIOPASDFGHJKL_ZXCVBNM   "
    "1234567890QWERTYUIOPASDFGHJKL_ZXCVBNM   "
    "1234567890qwertyuiopasdfghjkl_zxcvbnm   ";
constexpr int kActive = 0, kUpper = kKeys, kLower = 2 * kKeys;

// The last row ends in the three function keys.
constexpr int kCaseCol = 7, kBackspaceCol = 8, kAcceptCol = 9;
constexpr const char* kLabels[] = {"CAPs", "BS", "DONE"};

constexpr int kFrame = 2;
constexpr std::uint8_t kCellRgb[] = {180, 194, 255};
constexpr std::uint8_t kCursorRgb[] = {255, 155, 38};
constexpr int kCharDx = 8, kCharDy = 10, kCursorCharDy = 12;
constexpr int kLabelDx = 1, kLabelDy = 12;
constexpr int kKeyFontSlot = 4;

// The copy takes 120 characters and leaves out the literal's closing zero. The active part starts
// in upper case, as the literal's first set does.
std::array<char, 3 * kKeys> _layout = [] {
  std::array<char, 3 * kKeys> a{};
  std::memcpy(a.data(), kLayoutInit, a.size());
  return a;
}();
int _row = 0, _col = 0;
int _originX = VKEY_X, _originY = VKEY_Y;

bool isFunctionKey(int row, int col) { return row == VKEY_ROWS - 1 && col >= kCaseCol; }

// The character or label of a cell at its place in the cell.
void drawCellText(SDL_Surface* s, int row, int col, int cx, int cy, int charDy) {
  const int font = systemGetFont(kKeyFontSlot);
  if (isFunctionKey(row, col)) {
    fontDrawText(s, font, cx + kLabelDx, cy + kLabelDy, kLabels[col - kCaseCol], uiGetColor(COLOR_BLUE), TEXT_PLAIN);
    return;
  }
  fontDrawChar(s, font, cx + kCharDx, cy + charDy, vkeyCode(row, col), uiGetColor(COLOR_BLACK), TEXT_PLAIN);
}

}  // namespace

void vkeySetCase(int upper) {
  std::memcpy(_layout.data() + kActive, _layout.data() + (upper ? kUpper : kLower), kKeys);
}

// Returns 0 for a cell outside the grid. The function keys are tested before the table, which
// holds blanks in their places.
std::uint8_t vkeyCode(int row, int col) {
  if (row < 0 || row >= VKEY_ROWS || col < 0 || col >= VKEY_COLS) return 0;
  if (row == VKEY_ROWS - 1) {
    if (col == kCaseCol) return VKEY_CASE;
    if (col == kBackspaceCol) return VKEY_BACKSPACE;
    if (col == kAcceptCol) return VKEY_ACCEPT;
  }
  return std::uint8_t(_layout[std::size_t(kActive + row * VKEY_COLS + col)]);
}

void vkeySetCursor(int row, int col) {
  if (row < 0 || row >= VKEY_ROWS || col < 0 || col >= VKEY_COLS) return;
  _row = row;
  _col = col;
}

void vkeyGetCursor(int* row, int* col) {
  if (row) *row = _row;
  if (col) *col = _col;
}

// A step that would leave the grid is dropped, not shortened: from row 2, a delta of 2 leaves the
// cursor on row 2.
void vkeyMoveRow(int delta) {
  const int row = _row + delta;
  if (row >= 0 && row < VKEY_ROWS) _row = row;
}

void vkeyMoveCol(int delta) {
  // Counting cells through the whole grid makes the wrap: from row 0, column 9, a delta of 1 gives
  // index 10, which is row 1, column 0.
  const int index = _row * VKEY_COLS + _col + delta;
  if (index < 0 || index >= kKeys) return;
  _row = index / VKEY_COLS;
  _col = index % VKEY_COLS;
}

void vkeyDraw(SDL_Surface* target, int x, int y) {
  _originX = x;
  _originY = y;
  uiFillRect(target, x - kFrame, y - kFrame, VKEY_COLS * VKEY_CELL_W + 2 * kFrame, VKEY_ROWS * VKEY_CELL_H + 2 * kFrame,
       uiGetColor565(COLOR_BLUE));
  const std::uint32_t border = uiGetColor565(COLOR_BLACK);
  const std::uint32_t face = uiMapRGB(kCellRgb[0], kCellRgb[1], kCellRgb[2]);
  for (int r = 0; r < VKEY_ROWS; ++r) {
    for (int c = 0; c < VKEY_COLS; ++c) {
      const int cx = x + VKEY_CELL_W * c, cy = y + VKEY_CELL_H * r;
      uiFillRect(target, cx - 1, cy - 1, VKEY_CELL_W + 2, VKEY_CELL_H + 2, border);
      uiFillRect(target, cx, cy, VKEY_CELL_W, VKEY_CELL_H, face);
      drawCellText(target, r, c, cx, cy, kCharDy);
    }
  }
  const int cx = x + VKEY_CELL_W * _col, cy = y + VKEY_CELL_H * _row;
  // The fill stops one pixel short on the right and at the bottom, where the neighbouring cells'
  // borders were drawn over this cell; a full-size fill would erase them there.
  uiFillRect(target, cx, cy, VKEY_CELL_W - 1, VKEY_CELL_H - 1, uiMapRGB(kCursorRgb[0], kCursorRgb[1], kCursorRgb[2]));
  drawCellText(target, _row, _col, cx, cy, kCursorCharDy);
}

void vkeyOrigin(int* x, int* y) {
  if (x) *x = _originX;
  if (y) *y = _originY;
}
