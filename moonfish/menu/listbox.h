// List boxes: one modal table at a time (_scListBox) with up to six columns
// and 120 items, ten rows per page, walked by keys, dial and touch. The
// caller fills it, runs it and gets back the first-column text of the
// chosen row, LIST_ESC, or LIST_NONE.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

constexpr int LIST_ROWS = 10;
constexpr int LIST_COLUMNS = 6;
constexpr int LIST_ITEMS = 120;
constexpr const char* LIST_ESC = "ESC";
// The run ended without a choice (an empty list, a deletion inside it).
constexpr const char* LIST_NONE = "";
// Marks a row of the band or cable list that is also a favourite.
constexpr const char* LIST_CUSTOM_MARK = "[CUSTOM] ";

struct stLISTBOX {
  int nSelect = 0;
  int columns = 0;
  int count = 0;
  int lastPage = 0;
  int page = 0;
  int totalWidth = 0;
  int x = 0;
  int width[LIST_COLUMNS] = {};
  int colour[LIST_COLUMNS] = {};
  std::string header[LIST_COLUMNS];
  std::string bsItem[LIST_ITEMS][LIST_COLUMNS];
  bool dialArmedUp = false;  // the dial's first step in a direction only arms it
  bool dialArmedDown = false;
};

const stLISTBOX& listGet();
void listReset();
// 1, or 0 when six columns exist.
int listAddColumn(const char* header, int width, int colour);
// Texts of one item, column by column; 1, or 0 when 120 items or no columns exist.
int listAddItem(const std::vector<std::string>& texts);
int listSetItem(int row, const std::vector<std::string>& texts);
// Selects a row of the current page, limited to the last item on the last page.
void listSelectRow(int row);
void listGoLast();
int listGetSelectedIndex();
std::string listGetSelectedText();

// What the page line shows: the page only, the source, or the storage of a file list.
struct ListFooter {
  enum Kind { PAGE, SOURCE, STORAGE } kind = PAGE;
  int files = 0;
  int limit = 0;
};
void listDraw(SDL_Surface* target, int x, int y, const ListFooter& footer = {});
// One navigation key (up/down keys, dial steps); true when it was one.
bool listNavigate(int code);

// The list with its list menu's item actions: file deletion (menus 1100 and
// 1170), adding a band favourite (1110, 1120), deleting custom cables (1140)
// and band favourites (1160); folder is where listed files live.
std::string listRun(const std::string& folder, SDL_Surface* target, int x, int y);
// Navigation only, with the soft keys of menu 24100.
std::string listRunSimple(SDL_Surface* target, int x, int y);
// The file lists: browsing, file operations and the recall-target choice.
std::string fileListRun(const std::string& folder, SDL_Surface* target, int x, int y);
// Lists the folder's files of the extension and runs fileListRun at (x, y).
constexpr int LIST_FILE_X = 100, LIST_FILE_Y = 80;
std::string fileGetListInDirEx(const std::string& folder, const std::string& extension, int x = LIST_FILE_X,
                               int y = LIST_FILE_Y);

// The recall target chosen in a file list: 0-3 for T1-T4, 4 the live trace.
int listRecallTarget();
// The trace memory takes the recall target here (connected by the app).
using ListRecallTargetHook = void (*)(int target);
void listSetRecallTargetHook(ListRecallTargetHook hook);

// The language list of the OEM: the chosen language index, -1 for none.
int listRunLanguage();
// The model list: the chosen model index, -1 for none.
int listRunModel();
