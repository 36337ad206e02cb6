// Menu actions of the list boxes: the band list and the favourite bands of
// every frequency menu, the cable list, the custom cables and saving the
// current cable, the DTF window and the bias-tee voltages.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/global.h"
#include "device/rfpath.h"
#include "display/ui.h"
#include "dtf/band.h"
#include "dtf/cable.h"
#include "dtf/dtf.h"
#include "dtf/window.h"
#include "menu/lists.h"
#include "menu/menu.h"
#include "menu/menuact.h"
#include "menu/menuact_group.h"
#include "menu/menuscript.h"
#include "services/msgqueue.h"
#include "storage/file.h"

namespace {

constexpr int kDtfBandListItem = 1251;
constexpr int kMenuBandList = 1110, kMenuDtfBandList = 1120;
constexpr int kCableListItem = 3101, kVelocityItem = 3052, kCableLossItem = 3053, kWindowItem = 3055;
constexpr int kTextCable = 126, kTextVelocityRefused = 251, kTextCableLossRefused = 252;
constexpr int kTextFrequencyRefused = 255;
constexpr const char* kNoSecondFigure = "-";
constexpr int kLastNameKind = 0;

// ---- bands

// The band on both sweeps, the soft keys following the new plan.
void applyBand(const stBAND& band) {
  if (bandApply(band.name, band.start, band.stop) != 1) {
    menuActRefuse(menuActFormat("%s {%s - %s MHz}", menuActText(kTextFrequencyRefused), band.start, band.stop));
    return;
  }
  menuActRefreshSweepItems();
  if (uiGetObject() == OBJECT_DTF) menuActEnterDtf();
}

int bandList(int itemId) {
  const int index = bandListBuild(itemId == kDtfBandListItem ? kMenuDtfBandList : kMenuBandList);
  stBAND band;
  if (index >= 0 && bandGetEntry(index, band)) applyBand(band);
  menuRefreshLabels();
  return MENUACT_NAVIGATE;
}

int bandFavorites(int) {
  const int index = bandFavoriteListBuild();
  stBAND band;
  if (index >= 0 && bandFavoriteGetEntry(index, band)) applyBand(band);
  menuRefreshLabels();
  return MENUACT_NAVIGATE;
}

// ---- cables

// A figure of a cable row: the whole text must be a number.
bool figure(const std::string& text, float& value) {
  double parsed = 0;
  if (!menuActParseDouble(text, parsed)) return false;
  value = float(parsed);
  return true;
}

// The cable's figures into the DTF context and the settings; refused with
// its message when a figure is not one the DTF calculation takes (a custom
// record from outside may hold anything).
bool applyCable(const stCABLETEXT& row) {
  float velocity = 0, loss1G = 0, loss2G = 0;
  if (!figure(row.velocity, velocity) || dtfSetVelocity(velocity) != 1) {
    menuActRefuse(menuActText(kTextVelocityRefused));
    return false;
  }
  const bool single = row.loss2G == kNoSecondFigure;
  if (!figure(row.loss1G, loss1G) || (!single && !figure(row.loss2G, loss2G)) || dtfSetCableLoss(loss1G) != 1 ||
      dtfSetCableLoss2G(loss2G) != 1) {
    menuActRefuse(menuActText(kTextCableLossRefused));
    return false;
  }
  dtfSetCableName(row.name.c_str());
  return true;
}

// The cable items, the settings and the last state after a cable change, and
// the DTF result of the current samples with the new figures.
void cableChanged() {
  const stDTF* d = dtfGet();
  menuUpdateItem(kCableListItem, 0, d->szCableName, MENU_UPDATE_TEXT);
  menuUpdateItem(kVelocityItem, d->fVelocity, "", MENU_UPDATE_FLOAT3);
  menuUpdateItem(kCableLossItem, 0, menuActFormat("%.4f", d->fCableLoss).c_str(), MENU_UPDATE_TEXT);
  menuActSaveSystem();
  menuActSaveLastState();
  menuActEnterDtf();
}

void chooseCable(int index, bool (*rowOf)(int, stCABLETEXT&)) {
  stCABLETEXT row;
  if (index >= 0 && rowOf(index, row) && applyCable(row)) cableChanged();
  menuRefreshLabels();
}

int cableList(int) {
  chooseCable(cableListBuild(), cableListRow);
  return MENUACT_NAVIGATE;
}

int customCables(int) {
  chooseCable(cableFavoriteListBuild(), cableFavoriteRow);
  return MENUACT_NAVIGATE;
}

// The current cable figures kept under a name the save box asks for (it
// proposes the last name it accepted).
int saveCable(int) {
  std::string name;
  const std::string proposal = fileGetAutoName(kLastNameKind);
  if (!menuActAskFileName(menuActText(kTextCable), name, nullptr, proposal.c_str())) return MENUACT_NAVIGATE;
  const stDTF* d = dtfGet();
  const std::string velocity = menuActFormat("%.3f", d->fVelocity);
  const std::string loss1G = menuActFormat("%.4f", d->fCableLoss);
  const std::string loss2G = d->fCableLoss2G > 0 ? menuActFormat("%.4f", d->fCableLoss2G) : kNoSecondFigure;
  if (dtfFavoriteAdd(name.c_str(), velocity.c_str(), loss1G.c_str(), loss2G.c_str()) == 1) {
    dtfSetCableName(name.c_str());
    cableChanged();
  }
  menuRefreshLabels();
  return MENUACT_NAVIGATE;
}

// ---- bias-tee voltages

constexpr int kBiasVoltageItem = 17302;

int biasVoltage(int itemId) {
  const stMENUITEM* item = menuscFindItem(itemId);
  const int volts = biasVoltageListBuild(item ? item->label.c_str() : "");
  if (volts < 0) return MENUACT_NAVIGATE;
  if (itemId == kBiasVoltageItem) {
    devhalSetBiasTeeVoltage(volts);  // the board has one voltage register: the first tee's
  } else {
    systemGet()->biasVoltage2 = volts;
    std::printf("BIASTEE VOLTAGE = %d\n\r", volts);
  }
  menuUpdateItem(itemId, 0, menuActFormat("%dV", volts).c_str(), MENU_UPDATE_TEXT);
  return menuActSaveSystem();
}

// ---- window

int windowList(int) {
  const int index = windowListBuild();
  if (index >= 0 && dtfSetWindow(std::uint32_t(index)) == 1) {
    menuUpdateItem(kWindowItem, 0, dtfWindowName(index), MENU_UPDATE_TEXT);
    menuActSaveLastState();
    menuActEnterDtf();
  }
  return MENUACT_NAVIGATE;
}

}  // namespace

MenuActionRows menuActListRows() {
  return {
      {{1051, 1251, 17021, 17111, 17211}, bandList},
      {{1052, 1252, 17022, 17112, 17212}, bandFavorites},
      {{3051}, saveCable},
      {{3055}, windowList},
      {{3101}, cableList},
      {{3102}, customCables},
      {{17302, 17312}, biasVoltage},
  };
}
