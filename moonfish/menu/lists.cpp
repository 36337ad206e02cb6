// The cable, window and band list boxes: filled from their tables, run,
// and the choice mapped back to a row of the table.
#include "menu/lists.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "core/global.h"
#include "device/rfpath.h"
#include "display/ui.h"
#include "dtf/band.h"
#include "dtf/dtf.h"
#include "dtf/window.h"
#include "menu/listbox.h"
#include "menu/menuscript.h"
#include "services/errorscript.h"

namespace {

// Each builder empties the one shared list box, adds columns and then rows in table order, runs
// the box and turns the outcome into an index or a voltage. The order matters: items are refused
// while no columns exist, and the selected row has to be read before another builder resets the
// box. As rows are never sorted here, the row number serves as the table index, except in the
// built-in band list, which looks its choice up by name.
constexpr int kListX = 50, kListY = 80, kWindowListX = 150;
constexpr int kCableNameWidth = 250, kCableFigureWidth = 100;
// Every list is as wide as the touch area of the rows (550 pixels).
constexpr int kBandNameWidth = 300, kBandRangeWidth = 250;
// The four columns add up to 220 + 170 + 80 + 80 = 550, as the cable list does with 250 + 3 * 100.
constexpr int kFavoriteNameWidth = 220, kFavoriteRangeWidth = 170, kBandFigureWidth = 80;
constexpr int kWindowWidth = 300;
constexpr int kTextCable = 126, kTextVelocity = 127, kTextLoss1G = 320, kTextLoss2G = 321;
constexpr int kTextFrequency = 166, kTextStart = 105, kTextStop = 106;
constexpr int kBandMenu = 1050, kWindowItem = 3055;
constexpr int kMenuCableFavorites = 1140, kMenuBandFavorites = 1160;

// The pointer is into the menu's own title, so it is good only while that title stays unchanged. A
// missing menu gives an empty header, never null.
const char* bandHeader() {
  const stMENU* m = menuscFindMenu(kBandMenu);
  return m ? m->title.c_str() : "";
}

const char* windowHeader() {
  const stMENUITEM* item = menuscFindItem(kWindowItem);
  return item ? item->label.c_str() : "";
}

// The mark becomes part of the first-column text, which is also what a run returns, so a lookup by
// name must take it off again.
std::string marked(const char* name, bool custom) { return custom ? LIST_CUSTOM_MARK + std::string(name) : name; }

bool feet() { return dtfGet()->nUnit == DTF_UNIT_FEET; }

// Both cable lists share these four columns, in the order in which addCableRow supplies its texts.
void addCableColumns() {
  listAddColumn(errscGetText(kTextCable), kCableNameWidth, COLOR_WHITE);
  listAddColumn(errscGetText(kTextVelocity), kCableFigureWidth, COLOR_WHITE);
  listAddColumn(errscGetText(kTextLoss1G), kCableFigureWidth, COLOR_WHITE);
  listAddColumn(errscGetText(kTextLoss2G), kCableFigureWidth, COLOR_WHITE);
}

void addCableRow(const stCABLETEXT& raw, bool custom) {
  // Feet are applied only to this copy for display; the caller's row keeps its metre figures.
  const stCABLETEXT shown =
      cableDisplayRow(raw.name.c_str(), raw.velocity.c_str(), raw.loss1G.c_str(), raw.loss2G.c_str(), feet());
  listAddItem({marked(shown.name.c_str(), custom), shown.velocity, shown.loss1G, shown.loss2G});
}

// Runs the list in its own menu and goes back to the caller's menu after.
std::string runIn(int menuId) {
  menuscOpen(menuId);
  const std::string choice = listRun("", uiGetBuffer(), kListX, kListY);
  menuscBack();
  return choice;
}

// The chosen row, or -1 for ESC and a list that ended without a choice.
int chosenIndex(const std::string& choice) {
  // The text is tested first because a selected index alone does not tell whether the user chose
  // that row or left the list.
  return choice == LIST_ESC || choice == LIST_NONE ? -1 : listGetSelectedIndex();
}

}  // namespace

bool cableFavoriteRow(int index, stCABLETEXT& row) {
  // The false result is also how the filling loops find the end of the table; row is left
  // untouched then.
  if (index < 0 || index >= dtfFavoriteCount()) return false;
  const stDTFFAVORITE f = dtfFavoriteGet(index);
  row = {f.name, f.velocity, f.loss1G, f.loss2G};
  return true;
}

bool cableListRow(int index, stCABLETEXT& row) {
  const int builtin = int(cableBuiltinCount());
  if (index < 0) return false;
  // Custom cables continue the numbering after the built-in ones: with 100 built-in cables, index
  // 102 is custom cable 2.
  if (index >= builtin) return cableFavoriteRow(index - builtin, row);
  const stCABLEROW& c = cableBuiltinGet(std::size_t(index));
  row = {c.name, c.velocity, c.loss1G, c.loss2G};
  return true;
}

int cableListBuild() {
  listReset();
  addCableColumns();
  stCABLETEXT row;
  // The list holds 120 rows: custom cables past that are not offered.
  for (int i = 0; cableListRow(i, row) && listGet().count < LIST_ITEMS; ++i)
    addCableRow(row, dtfFavoriteHasName(row.name.c_str()));
  const int index = chosenIndex(listRunSimple(uiGetBuffer(), kListX, kListY));
  menuscBack();
  return index;
}

int cableFavoriteListBuild() {
  listReset();
  addCableColumns();
  stCABLETEXT row;
  // No row is marked, since all of them are custom. Row i is custom cable i, so the chosen row
  // needs no conversion.
  for (int i = 0; cableFavoriteRow(i, row); ++i) addCableRow(row, false);
  return chosenIndex(runIn(kMenuCableFavorites));
}

int windowListBuild() {
  listReset();
  listAddColumn(windowHeader(), kWindowWidth, COLOR_WHITE);
  for (int w = 0; w < DTF_WINDOWS; ++w) listAddItem({dtfWindowName(w)});
  const int index = chosenIndex(listRunSimple(uiGetBuffer(), kWindowListX, kListY));
  menuscBack();
  return index;
}

int bandListBuild(int menuId) {
  listReset();
  listAddColumn(bandHeader(), kBandNameWidth, COLOR_WHITE);
  listAddColumn(errscGetText(kTextFrequency), kBandRangeWidth, COLOR_WHITE);
  stBAND band;
  for (int i = 0; i < bandGetCount(); ++i) {
    if (!bandGetEntry(i, band)) {
      std::printf("error band get param!%d\r\n", i);
      // A failed read ends the filling, but the bands added so far are still offered.
      break;
    }
    // Room for two texts of BAND_FIGURE characters, the dash and the closing zero; snprintf cuts
    // anything longer.
    char range[2 * BAND_FIGURE + 2];
    std::snprintf(range, sizeof range, "%s-%s", band.start, band.stop);
    listAddItem({marked(band.name, bandFavoriteHasName(band.name)), range});
  }
  std::string choice = runIn(menuId);
  if (chosenIndex(choice) < 0) return -1;
  // Only a mark at position 0 counts. "[CUSTOM] ABC" loses its first 9 characters and is looked up
  // as "ABC".
  if (choice.rfind(LIST_CUSTOM_MARK, 0) == 0) choice.erase(0, std::strlen(LIST_CUSTOM_MARK));
  const int index = bandFind(choice.c_str());
  if (index >= 0) std::printf("bandname %s\r\n", choice.c_str());
  return index;
}

int bandFavoriteListBuild() {
  listReset();
  listAddColumn(bandHeader(), kFavoriteNameWidth, COLOR_WHITE);
  listAddColumn(errscGetText(kTextFrequency), kFavoriteRangeWidth, COLOR_WHITE);
  listAddColumn(errscGetText(kTextStart), kBandFigureWidth, COLOR_WHITE);
  listAddColumn(errscGetText(kTextStop), kBandFigureWidth, COLOR_WHITE);
  stBAND band;
  for (int i = 0; bandFavoriteGetEntry(i, band); ++i) {
    char range[2 * BAND_FIGURE + 4];
    std::snprintf(range, sizeof range, "%s - %s", band.start, band.stop);
    listAddItem({band.name, range, band.start, band.stop});
  }
  // A deletion ends the run with LIST_NONE and so gives -1, which keeps a row number from being
  // applied to the changed table.
  return chosenIndex(runIn(kMenuBandFavorites));
}

int biasVoltageListBuild(const char* header) {
  listReset();
  listAddColumn(header ? header : "", kWindowWidth, COLOR_WHITE);
  for (int volts : BIAS_VOLTAGES) {
    char text[16];
    std::snprintf(text, sizeof text, "%dV", volts);
    listAddItem({text});
  }
  const int index = chosenIndex(listRunSimple(uiGetBuffer(), kWindowListX, kListY));
  menuscBack();
  // The result is the voltage itself, taken from the table at the chosen row, while -1 stands for
  // no choice.
  return index < 0 || index >= int(std::size(BIAS_VOLTAGES)) ? -1 : BIAS_VOLTAGES[index];
}
