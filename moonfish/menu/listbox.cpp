// The list box: its table, drawing, navigation and the run loops of the
// plain lists and the file lists.
#include "listbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "core/events.h"
#include "core/global.h"
#include "device/device.h"
#include "device/keycodes.h"
#include "display/font.h"
#include "display/ui.h"
#include "dtf/band.h"
#include "dtf/cable.h"
#include "menu/keyread.h"
#include "menu/menu.h"
#include "menu/menuscript.h"
#include "menu/msgbox.h"
#include "menu/touch.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"
#include "storage/file.h"

namespace {

// The one list box that every list on this page of the program shares, so only one list can be
// open at a time. A caller resets it, adds its columns, then its rows, and then starts a run
// function; rows are refused while there is no column.
stLISTBOX _scListBox;
// Zero-based: 0 to 3 stand for T1 to T4, and 4 for the screen. The choice outlives the list it was
// made in.
int _recallTarget = 0;
ListRecallTargetHook _recallHook = nullptr;

// Drawing.
constexpr int kHeaderH = 25, kBodyTop = 25, kBodyH = 210, kRowTop = 28, kRowH = 20, kTextInset = 5;
// Measured from the top of the list: row r starts at 28 + 20 * r, so row 3 starts at 88, and the
// body ends at 235, two pixels above the footer.
constexpr int kFooterTop = 237, kFooterH = 25, kFooterTextTop = 242;
constexpr SDL_Color kHeaderRgb = {0, 109, 109, 0};
constexpr SDL_Color kSelectRgb = {255, 155, 38, 0};
constexpr int kMenuFontSlot = 3;
constexpr int kRowFont = 0;
constexpr std::size_t kNameShown = 15;
constexpr int kPassMs = 100;

// Menus of the lists.
constexpr int kMenuSimple = 24100, kMenuFiles = 1100, kMenuFileOps = 1500, kMenuRecall = 1600, kMenuFiles2 = 1170;
constexpr int kMenuBands = 1110, kMenuBands2 = 1120, kMenuCableFavorites = 1140, kMenuBandFavorites = 1160;
constexpr int kRecallLabelItem = 1105, kRecallStorageItem = 705;
constexpr int kKindEnabled = 3000, kKindDisabled = 3500;
constexpr int kSkipRecallMask = 0x10;
constexpr int kStorageUsb = 1;

// Error-script texts.
constexpr int kTextDeleteTitle = 192, kTextDeleteBody = 13, kTextDeleteAllTitle = 180, kTextDeleteAllBody = 12;
constexpr int kTextRemoveFailed = 11, kTextNoUsb = 20, kTextCopyFailed = 418;
constexpr int kTextName = 111, kTextSize = 115, kTextDate = 114, kTextLanguage = 178;
constexpr int kConfirmX = 210, kConfirmY = 120;
constexpr int kNameWidth = 200, kSizeWidth = 100, kDateWidth = 200, kLanguageWidth = 300;
constexpr int kCopyPauseMs = 500;

constexpr int kSoftRegions[] = {TOUCH_SOFTKEY_CODE0,     TOUCH_SOFTKEY_CODE0 + 1, TOUCH_SOFTKEY_CODE0 + 2,
                                TOUCH_SOFTKEY_CODE0 + 3, TOUCH_SOFTKEY_CODE0 + 4, TOUCH_SOFTKEY_CODE0 + 5};
// The order matters: softKeyIndex returns the position in this array as the soft key number.
constexpr int kSoftKeys[] = {KEY_SOFT0, KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4, KEY_SOFT5};

// Never below 1, since lastPage is 0 for an empty list; turnPage can therefore divide by it.
int pages() { return _scListBox.lastPage + 1; }
// Only the last page can be short. With 10 rows to a page and 23 items, page 2 has 23 - 20 = 3
// rows. An empty list gives 0.
int rowsOnPage(int page) {
  return page == _scListBox.lastPage ? _scListBox.count - page * LIST_ROWS : LIST_ROWS;
}

// Subtracting one first keeps a full page from opening an empty one: at 10 rows to a page, 10
// items end on page 0 and 11 items on page 1.
void setLastPage() { _scListBox.lastPage = _scListBox.count > 0 ? (_scListBox.count - 1) / LIST_ROWS : 0; }

std::uint32_t pixelOf(SDL_Surface* target, const SDL_Color& c) { return SDL_MapRGB(target->format, c.r, c.g, c.b); }

// A file name longer than 15 characters is cut and marked.
std::string shownName(const std::string& name, bool selected) {
  // 15 characters are shown whole; from 16 on the first 15 remain. Only the drawn text is cut, so
  // the stored name stays complete for copying and deleting.
  if (name.size() <= kNameShown) return name;
  return name.substr(0, kNameShown) + (selected ? " ..." : "...");
}

const char* sourceText() {
  return menuGetItemValueIndex(kRecallStorageItem) == kStorageUsb ? ", From USB" : ", From Internal";
}

void moveUp() {
  stLISTBOX& l = _scListBox;
  if (l.nSelect > 0) {
    --l.nSelect;
  } else if (l.page > 0) {
    --l.page;
    // A page before another one is always full, so its last row can be taken without asking
    // rowsOnPage.
    l.nSelect = LIST_ROWS - 1;
  } else {
    // From the first row of the first page the selection wraps to the last row of the last page.
    l.page = l.lastPage;
    l.nSelect = rowsOnPage(l.page) - 1;
  }
}

void moveDown() {
  stLISTBOX& l = _scListBox;
  if (l.nSelect + 1 < rowsOnPage(l.page)) {
    ++l.nSelect;
  } else {
    // From the last row of the last page the selection wraps to the first row of the first page.
    l.page = l.page < l.lastPage ? l.page + 1 : 0;
    l.nSelect = 0;
  }
}

void turnPage(int step) {
  // Adding pages() keeps the dividend from going negative: back from page 0 of 3 is (0 - 1 + 3) %
  // 3 = 2.
  _scListBox.page = (_scListBox.page + step + pages()) % pages();
  _scListBox.nSelect = 0;
}

// The dial moves one row every second step in a direction.
bool dialStep(bool& armed) {
  // The first step sets the flag and returns false; the second clears it and returns true, and
  // that is the one that moves.
  armed = !armed;
  return !armed;
}

int softKeyIndex(int code) {
  const auto* at = std::find(std::begin(kSoftKeys), std::end(kSoftKeys), code);
  return at == std::end(kSoftKeys) ? -1 : int(at - std::begin(kSoftKeys));
}

// The code stays KEY_NONE when a row was touched, so the loop has no key to handle and just
// redraws with the new selection.
struct ListKey {
  int code = KEY_NONE;
  bool touched = false;
};

// One key: a key or dial record (a soft key shows its pushed picture), a
// touched row (selected here), or a touched soft key.
ListKey readListKey() {
  ListKey k;
  int x = -1, y = -1;
  k.code = keypadGetKey(&x, &y);
  // A key wins over a touch read in the same call, and x below 0 means that nothing is touched.
  if (k.code != KEY_NONE || x < 0) {
    const int soft = softKeyIndex(k.code);
    if (soft >= 0) menuPressSoftKey(soft, MENU_PRESS_FLASH);
    return k;
  }
  k.touched = true;
  if (touchHit(touchRegion(TOUCH_LISTBOX), x, y)) {
    const stTOUCH point{std::int16_t(x), std::int16_t(y)};
    // Touching a row only selects it; choosing still takes Enter or soft key 0.
    listSelectRow(touchActListBox(&point, 0));
    return k;
  }
  // A touched soft key is turned into its key code, so the handlers need not know where it came
  // from.
  const int code = touchProcessSoftKeys(x, y, kSoftRegions, int(std::size(kSoftRegions)));
  if (code != 0) k.code = code;
  return k;
}

std::string chosen() {
  const std::string text = listGetSelectedText();
  std::printf("_scListBox.bsItem[offset][0]->data = %s\n\r", text.c_str());
  return text;
}

// Draws one pass of a list loop over the saved screen.
void drawPass(SDL_Surface* target, int x, int y, const ListFooter& footer, int skipMask) {
  // Going back to the saved screen first removes the previous pass, including a message or a
  // dialog drawn since.
  uiRestoreScreen();
  menuDrawPanel();
  if (skipMask) menuDraw_Arbit_Skip(target, MENU_X, MENU_Y, skipMask);
  else menuDraw(target, MENU_X, MENU_Y);
  mqueueDraw(target, 20, 455);
  listDraw(target, x, y, footer);
  uiUpdateScreen();
}

bool confirm(int title, int body) {
  // Any answer other than 1 counts as a refusal, so an ended dialog deletes nothing.
  return msgboxDraw(MSGBOX_CONFIRM, 0, uiGetBuffer(), kConfirmX, kConfirmY, errscGetText(title), errscGetText(body),
                    "", 0.0f) == 1;
}

void openMenu(int id) {
  // A menu that is already current is not opened a second time.
  if (menuscCurrentMenuId() != id) menuscOpen(id);
}

}  // namespace

const stLISTBOX& listGet() { return _scListBox; }

// Item and header texts stay in memory. The zero counts hide them, and listSetItem and
// listAddColumn overwrite them before they can show again.
void listReset() {
  stLISTBOX& l = _scListBox;
  l.count = l.columns = l.page = l.nSelect = l.totalWidth = l.lastPage = 0;
  l.dialArmedUp = l.dialArmedDown = false;
  std::fill(std::begin(l.width), std::end(l.width), 0);
}

int listAddColumn(const char* header, int width, int colour) {
  stLISTBOX& l = _scListBox;
  // A column too many is refused with 0 and leaves the total width as it was.
  if (l.columns >= LIST_COLUMNS) return 0;
  l.header[l.columns] = header ? header : "";
  l.width[l.columns] = width;
  l.colour[l.columns] = colour;
  l.totalWidth += width;
  ++l.columns;
  return 1;
}

int listSetItem(int row, const std::vector<std::string>& texts) {
  stLISTBOX& l = _scListBox;
  if (row < 0 || row >= LIST_ITEMS) return 0;
  // Columns without a text are blanked, so nothing of an earlier list shows through. The count
  // does not change; listAddItem takes care of that.
  for (int c = 0; c < LIST_COLUMNS; ++c) l.bsItem[row][c] = c < int(texts.size()) ? texts[std::size_t(c)] : "";
  return 1;
}

int listAddItem(const std::vector<std::string>& texts) {
  stLISTBOX& l = _scListBox;
  // A full box drops the row and returns 0.
  if (l.count >= LIST_ITEMS || l.columns == 0) return 0;
  listSetItem(l.count++, texts);
  setLastPage();
  return 1;
}

void listSelectRow(int row) {
  stLISTBOX& l = _scListBox;
  // An empty list would give std::clamp an upper bound of -1, below its lower bound, which is
  // undefined.
  if (l.count == 0) return;
  l.nSelect = std::clamp(row, 0, rowsOnPage(l.page) - 1);
}

void listGoLast() {
  _scListBox.page = _scListBox.lastPage;
  // The maximum keeps the selection at 0 in an empty list, where rowsOnPage is 0.
  _scListBox.nSelect = std::max(0, rowsOnPage(_scListBox.page) - 1);
}

// Position in the whole list: at 10 rows to a page, page 2 and row 3 give 23.
int listGetSelectedIndex() { return _scListBox.page * LIST_ROWS + _scListBox.nSelect; }

std::string listGetSelectedText() {
  const int i = listGetSelectedIndex();
  // An empty list has index 0 and count 0, so the answer is an empty text and not a leftover one.
  return i < _scListBox.count ? _scListBox.bsItem[i][0] : "";
}

void listDraw(SDL_Surface* target, int x, int y, const ListFooter& footer) {
  const stLISTBOX& l = _scListBox;
  const int menuFont = systemGetFont(kMenuFontSlot);
  for (int c = 0, cx = x; c < l.columns; cx += l.width[c], ++c) {
    if (l.width[c] == 0) continue;
    uiFillRect(target, cx, y, l.width[c], kHeaderH, pixelOf(target, kHeaderRgb));
    fontDrawText(target, menuFont, cx + kTextInset, y + kTextInset, l.header[c].c_str(), uiGetColor(COLOR_WHITE),
                 TEXT_PLAIN);
  }
  // White first, then black one pixel smaller on each side, which leaves a thin white frame.
  uiFillRect(target, x, y + kBodyTop, l.totalWidth, kBodyH, uiGetColor565(COLOR_WHITE));
  uiFillRect(target, x + 1, y + kBodyTop + 1, l.totalWidth - 2, kBodyH - 2, uiGetColor565(COLOR_BLACK));
  // Names are shortened only under the storage footer, which marks the file lists; other lists
  // show their first column whole.
  const bool files = footer.kind == ListFooter::STORAGE;
  for (int r = 0; r < rowsOnPage(l.page) && l.count > 0; ++r) {
    const int item = l.page * LIST_ROWS + r, top = y + kRowTop + r * kRowH;
    const bool selected = r == l.nSelect;
    // The bar has to be filled before the texts, which are then drawn black on it.
    if (selected) uiFillRect(target, x + 1, top, l.totalWidth - 1, kRowH, pixelOf(target, kSelectRgb));
    const std::uint32_t colour = uiGetColor(selected ? COLOR_BLACK : COLOR_WHITE);
    for (int c = 0, cx = x; c < l.columns; cx += l.width[c], ++c) {
      const std::string& text = l.bsItem[item][c];
      const std::string shown = files && c == 0 ? shownName(text, selected) : text;
      fontDrawText(target, kRowFont, cx + kTextInset, top, shown.c_str(), colour, TEXT_PLAIN);
    }
  }
  uiFillRect(target, x, y + kFooterTop, l.totalWidth, kFooterH, pixelOf(target, kHeaderRgb));
  char line[120];
  if (files)
    std::snprintf(line, sizeof line, "Page %2d / %2d , Storage %3d/%3d %s", l.page + 1, pages(), footer.files,
                  footer.limit, sourceText());
  else if (footer.kind == ListFooter::SOURCE)
    std::snprintf(line, sizeof line, "Page %2d / %2d %s", l.page + 1, pages(), sourceText());
  else
    std::snprintf(line, sizeof line, "Page %2d / %2d", l.page + 1, pages());
  fontDrawText(target, kRowFont, x + kTextInset, y + kFooterTextTop, line, uiGetColor(COLOR_WHITE), TEXT_PLAIN);
}

// True means that the code was used up here, and runLoop then does not pass it to the list's own
// handler.
bool listNavigate(int code) {
  stLISTBOX& l = _scListBox;
  switch (code) {
    case KEY_STEP_UP: moveUp(); return true;
    case KEY_STEP_DOWN: moveDown(); return true;
    case DIAL_DOWN:  // 0x0A: the selection goes up
      // A step one way disarms the other, so after a change of direction it again takes two steps
      // to move a row.
      l.dialArmedDown = false;
      if (dialStep(l.dialArmedUp)) moveUp();
      return true;
    case DIAL_UP:
      l.dialArmedUp = false;
      if (dialStep(l.dialArmedDown)) moveDown();
      return true;
    default: return false;
  }
}

namespace {

// The loop every list shares; `handle` answers one key with a result, or
// nothing to go on. The back surface is restored when the loop ends.
template <typename Handle>
std::string runLoop(SDL_Surface* target, int x, int y, const ListFooter& footer, Handle handle,
                    int (*skipMask)() = nullptr) {
  // Saved once before the first pass; drawPass goes back to this picture each time.
  uiSaveScreen();
  std::string result = LIST_ESC;
  for (;;) {
    drawPass(target, x, y, footer, skipMask ? skipMask() : 0);
    const ListKey k = readListKey();
    // When the program is to end, the result is still the LIST_ESC set above, so callers see a
    // cancelled list.
    if (k.code == EVENT_STOP) break;
    // Navigation comes first, so a handler never sees the step keys or the dial turns.
    if (k.code != KEY_NONE && !listNavigate(k.code)) {
      std::string answer;
      // A false answer keeps the list open, even when the handler has already done something such
      // as turning a page.
      if (handle(k.code, answer)) {
        result = answer;
        break;
      }
    }
    SDL_Delay(kPassMs);
  }
  uiRestoreScreen();
  return result;
}

// Answers the keys every list shares: choose, cancel, page.
bool commonKey(int code, int prevPage, int nextPage, std::string& answer) {
  if (code == KEY_ENTER || code == KEY_SOFT0) {
    answer = chosen();
    return true;
  }
  if (code == KEY_ESC || code == KEY_SOFT5) {
    answer = LIST_ESC;
    return true;
  }
  // Turning a page does not end the list. The caller names the two keys because the file lists
  // need soft keys 3 and 4 for other things.
  if (code == prevPage) turnPage(-1);
  if (code == nextPage) turnPage(1);
  return false;
}

bool removeListed(const std::string& folder, const std::string& name) {
  if (fileRemove(folder + name)) return true;
  mqueueAddText(kTextRemoveFailed, COLOR_RED);
  return false;
}

}  // namespace

std::string listRunSimple(SDL_Surface* target, int x, int y) {
  // An empty list counts as cancelled, and the menu is not opened for it.
  if (_scListBox.count == 0) return LIST_ESC;
  openMenu(kMenuSimple);
  return runLoop(target, x, y, {}, [](int code, std::string& answer) {
    return commonKey(code, KEY_SOFT3, KEY_SOFT4, answer);
  });
}

namespace {

// Soft key 1 of a band list: the selected built-in band becomes a favourite
// and its row is marked at once; the list stays open.
void addBandFavorite() {
  const int index = listGetSelectedIndex();
  stBAND band;
  // A row already marked as custom is left alone, as is one without a band entry. The row number
  // doubles as the band index, so the rows must be listed in the order of the bands.
  if (listGetSelectedText().rfind(LIST_CUSTOM_MARK, 0) == 0 || !bandGetEntry(index, band)) return;
  if (bandFavoriteAdd(band.name, float(std::atof(band.start)), float(std::atof(band.stop))) != 1) return;
  // The row is copied whole because listSetItem blanks each column it gets no text for; only the
  // name changes.
  std::vector<std::string> row(std::begin(_scListBox.bsItem[index]), std::end(_scListBox.bsItem[index]));
  row[0] = LIST_CUSTOM_MARK + std::string(band.name);
  listSetItem(index, row);
}

// Soft key 1 of the custom cable list: the selected record, by its own texts.
void deleteCableFavorite() {
  // The selected row number is used as the record number, so the list must follow the order of the
  // favourites. The record is copied out before it is deleted.
  const stDTFFAVORITE f = dtfFavoriteGet(listGetSelectedIndex());
  dtfFavoriteDelete(f.name, f.velocity);
}

void deleteBandFavorite() {
  bandFavoriteDelete(listGetSelectedText().c_str());
  bandFavoriteInit();
}

// Soft key 2 of a favourites list: the whole file goes, the list follows it.
void removeFavoriteFile(const char* file, void (*reload)()) {
  if (!fileRemove(file)) mqueueAddText(kTextRemoveFailed, COLOR_RED);
  // Reloading also runs after a failed removal, so the list in memory matches whatever file is
  // left.
  reload();
}

void reloadCables() { dtfFavoriteLoad(); }
void reloadBands() { bandFavoriteInit(); }

// The item actions of the favourites menus; true with the answer when the list ends.
bool favoriteKey(int menu, int code, std::string& answer) {
  // In the band lists soft key 1 adds a favourite and the list goes on; in the favourites lists
  // the same key deletes.
  if ((menu == kMenuBands || menu == kMenuBands2) && code == KEY_SOFT1) {
    addBandFavorite();
    return false;
  }
  if (menu != kMenuCableFavorites && menu != kMenuBandFavorites) return false;
  const bool cables = menu == kMenuCableFavorites;
  // A declined question falls through to the false at the end, and commonKey then has no use for
  // soft key 1 or 2 either, so the list just stays open.
  if (code == KEY_SOFT1 && confirm(kTextDeleteTitle, kTextDeleteBody)) {
    if (cables) deleteCableFavorite();
    else deleteBandFavorite();
    answer = LIST_NONE;
    return true;
  }
  if (code == KEY_SOFT2 && confirm(kTextDeleteAllTitle, kTextDeleteAllBody)) {
    if (cables) removeFavoriteFile(DTF_FAVORITE_FILE, reloadCables);
    else removeFavoriteFile(BAND_FAVORITE_FILE, reloadBands);
    answer = LIST_NONE;
    return true;
  }
  return false;
}

}  // namespace

std::string listRun(const std::string& folder, SDL_Surface* target, int x, int y) {
  if (_scListBox.count == 0) return LIST_NONE;
  // Read once, before the loop: the caller must have opened the right menu, since it decides which
  // soft keys delete.
  const int menu = menuscCurrentMenuId();
  const bool files = menu == kMenuFiles || menu == kMenuFiles2;
  return runLoop(target, x, y, {}, [&](int code, std::string& answer) {
    if (files && code == KEY_SOFT1 && confirm(kTextDeleteTitle, kTextDeleteBody)) {
      // When the removal fails the list stays open with its message; when it succeeds the list
      // ends with LIST_NONE, as its rows no longer match the folder.
      if (!removeListed(folder, listGetSelectedText())) return false;
      answer = LIST_NONE;
      return true;
    }
    if (menu == kMenuFiles2 && code == KEY_SOFT2 && confirm(kTextDeleteAllTitle, kTextDeleteAllBody)) {
      // Runs over the whole list, not only the page shown. Each failure queues its message and the
      // rest are still tried.
      for (int i = 0; i < _scListBox.count; ++i) removeListed(folder, _scListBox.bsItem[i][0]);
      answer = LIST_ESC;
      return true;
    }
    if (favoriteKey(menu, code, answer)) return true;
    return commonKey(code, KEY_SOFT3, KEY_SOFT4, answer);
  });
}

// ---- file lists

namespace {

enum class FileKind { TRACES, SCREENS, SETUPS };
// What differs between the kinds of file: both folders, the extension, and the text shown once a
// copy is done.
struct FileKindPlaces {
  FileKind kind;
  const char* internal;
  const char* usb;
  const char* extension;
  int copiedText;
};
// Traces have to stay first, because kindOfFolder falls back to entry 0.
const FileKindPlaces kFileKinds[] = {
    {FileKind::TRACES, TRACE_FOLDER, TRACE_FOLDER_USB, ".tra", 415},
    {FileKind::SCREENS, "/korvale/save/screen/", "/mnt/usb/SavedScreen/", ".jpg", 416},
    {FileKind::SETUPS, STATE_FOLDER, STATE_FOLDER_USB, ".sta", 417},
};

// Any folder not named is taken as one of traces.
const FileKindPlaces& kindOfFolder(const std::string& folder) {
  for (const auto& k : kFileKinds)
    if (folder == k.internal || folder == k.usb) return k;
  return kFileKinds[0];
}

// Says which menu the soft keys belong to at the moment: soft key 0 chooses a file while browsing,
// deletes it under operations and picks T1 under recall.
enum class FileState { BROWSING, OPERATIONS, RECALL };
// Kept outside the loop because runLoop takes the skip mask as a plain function pointer, which
// cannot capture anything.
FileState _fileState = FileState::BROWSING;
bool _listingTraces = false;

// Only trace lists offer the recall target.
int browsingSkipMask() { return _fileState == FileState::BROWSING && !_listingTraces ? kSkipRecallMask : 0; }

bool twoPortMode() { return uiGetObject() == OBJECT_IGAIN || uiGetObject() == OBJECT_ILOSS; }

void enterOperations() {
  // With the stick as the source there is nothing to copy to it, so both copy items are disabled;
  // operationKey refuses the same keys by the folder.
  const int kind = menuGetItemValueIndex(kRecallStorageItem) == kStorageUsb ? kKindDisabled : kKindEnabled;
  menuChangeItemProperty(kMenuFileOps + 3, kind);
  menuChangeItemProperty(kMenuFileOps + 4, kind);
  openMenu(kMenuFileOps);
  _fileState = FileState::OPERATIONS;
}

void enterRecallChoice() {
  const bool twoPort = twoPortMode();
  // The two-port modes disable the items for T3 and T4, and recallKey ignores soft keys 2 and 3 to
  // match.
  for (int item : {kMenuRecall + 3, kMenuRecall + 4}) menuChangeItemProperty(item, twoPort ? kKindDisabled : kKindEnabled);
  openMenu(kMenuRecall);
  _fileState = FileState::RECALL;
}

void backToBrowsing() {
  // Menu and state change together; otherwise the keys would act for a menu that is not on screen.
  openMenu(kMenuFiles);
  _fileState = FileState::BROWSING;
}

void chooseRecallTarget(int target) {
  _recallTarget = target;
  // The hook may be null; the target is stored first, so a hook that asks listRecallTarget gets
  // the new value.
  if (_recallHook) _recallHook(target);
  backToBrowsing();
  char label[16];
  // Target 1 gives "T2". Target 4 is shown as "Screen" instead.
  std::snprintf(label, sizeof label, "T%d", target + 1);
  menuUpdateLabel(kRecallLabelItem, target == 4 ? "Screen" : label);
}

// Copies to the stick: one file, or all of the kind. -1 when the copy could not run.
int copyToUsb(const FileKindPlaces& kind, const std::string* name) {
  if (fileUsbPresence() == 0) {
    mqueueAddText(kTextNoUsb, COLOR_RED);
    uiSetState(UI_STATE_NORMAL);
    // A missing stick gives 0, on which operationKey ends the list; a failed copy gives -1 and
    // leaves it open.
    return 0;
  }
  if (fileUsbMount() != 1 || !fileUsbHasRoom()) {
    // Also called after a failed mount, so each way out from here on passes an unmount.
    fileUsbUnmount();
    mqueueAddText(kTextCopyFailed, COLOR_RED);
    return -1;
  }
  int result = 1;
  if (name) {
    result = fileCopy(std::string(kind.internal) + *name, std::string(kind.usb) + *name);
    SDL_Delay(kCopyPauseMs);
    std::printf("Copy Sucess = %d\n\r", result);
  } else {
    std::vector<FileEntry> entries;
    fileList(kind.internal, entries, kind.extension);
    // One failed file marks the result, but the remaining files are still copied.
    for (const FileEntry& e : entries)
      if (fileCopy(std::string(kind.internal) + e.name, std::string(kind.usb) + e.name) != 1) result = -1;
  }
  fileUsbUnmount();
  platform::shell("sync");
  if (result == -1) {
    mqueueAddText(kTextCopyFailed, COLOR_RED);
  } else if (name) {
    char line[300];
    const int copied = kind.copiedText;
    std::snprintf(line, sizeof line, "%s {%s}", errscGetText(copied), name->c_str());
    mqueueAddSlot(line, COLOR_BLACK);
  } else {
    mqueueAddText(kind.copiedText, COLOR_BLACK);
  }
  return result;
}

bool removeAll(const std::string& folder) {
  std::vector<FileEntry> entries;
  fileList(folder, entries, "");
  if (devhalIsOpen()) devhalLcdFlashBegin();
  bool ok = true;
  // The removal stands left of the &&, so it runs for each file even after one has failed.
  for (const FileEntry& e : entries) ok = fileRemove(folder + e.name) && ok;
  // Flushed to storage before the flash bracket of the display is closed.
  platform::shell("sync");
  if (devhalIsOpen()) devhalLcdFlashEnd();
  return ok;
}

// One key of the file operations; true with the answer when the list ends.
bool operationKey(int code, const std::string& folder, const FileKindPlaces& kind, std::string& answer) {
  const bool usbFolder = folder.find("usb") != std::string::npos;
  switch (code) {
    case KEY_SOFT0:
      if (!confirm(kTextDeleteTitle, kTextDeleteBody)) return false;
      if (!removeListed(folder, listGetSelectedText())) return false;
      // Deleting one file ends the list with LIST_NONE, deleting all with LIST_ESC, so the caller
      // can tell the two apart.
      answer = LIST_NONE;
      return true;
    case KEY_SOFT1:
      if (!confirm(kTextDeleteAllTitle, kTextDeleteAllBody)) return false;
      if (!removeAll(folder)) mqueueAddText(kTextRemoveFailed, COLOR_RED);
      answer = LIST_ESC;
      return true;
    case KEY_SOFT2:
    case KEY_SOFT3: {
      // A list of the stick's own folder has nothing to copy to the stick.
      if (usbFolder) return false;
      const std::string name = listGetSelectedText();
      // A null name stands for all files of the kind.
      if (copyToUsb(kind, code == KEY_SOFT2 ? &name : nullptr) == 0) {
        answer = LIST_NONE;
        return true;
      }
      return false;
    }
    case KEY_SOFT5:
    // ESC here leaves only the operations menu; a second ESC, while browsing, closes the list.
    case KEY_ESC: backToBrowsing(); return false;
    default: return false;
  }
}

// The answer is always false: picking a target returns to browsing, and the list stays open for a
// file to be chosen.
bool recallKey(int code) {
  const bool twoPort = twoPortMode();
  const int soft = softKeyIndex(code);
  if (code == KEY_ESC || soft == 5) backToBrowsing();
  else if (soft >= 0 && soft <= 4 && !(twoPort && (soft == 2 || soft == 3))) chooseRecallTarget(soft);
  return false;
}

}  // namespace

std::string fileListRun(const std::string& folder, SDL_Surface* target, int x, int y) {
  if (_scListBox.count == 0) return LIST_NONE;
  const FileKindPlaces& kind = kindOfFolder(folder);
  const ListFooter footer{ListFooter::STORAGE, _scListBox.count, fileStorageLimit(kind.extension)};
  // Set before the loop, because browsingSkipMask reads it on the first pass.
  _listingTraces = kind.kind == FileKind::TRACES;
  backToBrowsing();
  const std::string result = runLoop(
      target, x, y, footer,
      [&](int code, std::string& answer) {
        // The two submenus take their keys before commonKey can, otherwise soft key 0 would choose
        // a file instead of deleting it.
        if (_fileState == FileState::OPERATIONS) return operationKey(code, folder, kind, answer);
        if (_fileState == FileState::RECALL) return recallKey(code);
        if (code == KEY_SOFT3) {
          enterOperations();
          return false;
        }
        if (code == KEY_SOFT4 && kind.kind == FileKind::TRACES) {
          // While a recalled trace is shown this key ends the list rather than offering a target.
          if (statusGet()->recallView) {
            answer = LIST_NONE;
            return true;
          }
          enterRecallChoice();
          return false;
        }
        // Paging uses soft keys 1 and 2 here, since 3 and 4 open the submenus.
        return commonKey(code, KEY_SOFT1, KEY_SOFT2, answer);
      },
      [] { return browsingSkipMask(); });
  _fileState = FileState::BROWSING;
  return result;
}

std::string fileGetListInDirEx(const std::string& folder, const std::string& extension, int x, int y) {
  std::vector<FileEntry> entries;
  const int count = fileList(folder, entries, extension);
  std::printf("fileGetListInDirEx count %d\r\n", std::max(count, 0));
  // An empty folder and a failed listing are treated alike: one menu back, and no list is drawn.
  if (count <= 0) {
    menuscBack();
    return LIST_NONE;
  }
  openMenu(kMenuFiles);
  listReset();
  listAddColumn(errscGetText(kTextName), kNameWidth, COLOR_WHITE);
  listAddColumn(errscGetText(kTextSize), kSizeWidth, COLOR_WHITE);
  listAddColumn(errscGetText(kTextDate), kDateWidth, COLOR_WHITE);
  // Files beyond LIST_ITEMS are dropped by listAddItem, so the footer counts only those listed.
  for (const FileEntry& e : entries) listAddItem({e.name, std::to_string(e.size), e.modified});
  return fileListRun(folder, uiGetBuffer(), x, y);
}

int listRecallTarget() { return _recallTarget; }
void listSetRecallTargetHook(ListRecallTargetHook hook) { _recallHook = hook; }

// ---- the language and model lists

namespace {

struct Language {
  const char* name;
  int index;
};
// Two names can share an index, as Chinese and French do, so the index alone does not give the
// name back.
const Language kLanguages[] = {{"English", LANG_ENGLISH},         {"Korean", LANG_KOREAN},
                               {"Portuguese", LANG_PORTUGUESE},   {"Chinese", LANG_CHINESE_FRENCH},
                               {"French", LANG_CHINESE_FRENCH},   {"Japanese", LANG_JAPANESE_GERMAN},
                               {"German", LANG_JAPANESE_GERMAN},  {"Spanish", LANG_SPANISH}};

// The names must be spelled as in kLanguages, because listRunLanguage finds the index by comparing
// texts.
std::vector<const char*> languagesOf(int oem) {
  switch (oem) {
    case OEM_ZOLT: return {"English", "Spanish", "Korean", "Portuguese", "French", "German"};
    case OEM_OWN: return {"English", "Spanish", "Korean", "Portuguese", "Japanese"};
    case OEM_HVI: return {"English"};
    case OEM_ULMA: return {"English", "Chinese"};
    // An unknown value gives an empty list, which listRunSimple answers with LIST_ESC at once, and
    // the result is -1.
    default: return {};
  }
}

constexpr int kLanguageColour = COLOR_GREEN;
constexpr int kSimpleListX = 150, kSimpleListY = 80;

}  // namespace

int listRunLanguage() {
  listReset();
  listAddColumn(errscGetText(kTextLanguage), kLanguageWidth, kLanguageColour);
  for (const char* name : languagesOf(systemGetOEM())) listAddItem({name});
  const std::string choice = listRunSimple(uiGetBuffer(), kSimpleListX, kSimpleListY);
  // Leaves the menu after a choice and after a cancel alike, before the text is looked up.
  menuscBack();
  std::printf("load language %s\r\n", choice.c_str());
  for (const Language& l : kLanguages)
    if (choice == l.name) return l.index;
  // A cancelled list ends here, since LIST_ESC names no language.
  return -1;
}

int listRunModel() {
  listReset();
  listAddColumn("MODEL", kLanguageWidth, kLanguageColour);
  for (int m = 0; m < SYSTEM_MODELS; ++m) listAddItem({systemModelRow(m).name});
  const std::string choice = listRunSimple(uiGetBuffer(), kSimpleListX, kSimpleListY);
  menuscBack();
  // The row number is found again by name, so of two models with the same name the first would be
  // returned.
  for (int m = 0; m < SYSTEM_MODELS; ++m)
    if (choice == systemModelRow(m).name) return m;
  return -1;
}
