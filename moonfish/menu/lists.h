// The list boxes of the DTF set-up and the band choice: each builder fills
// the list box from its table, runs it and gives back what was chosen.
#pragma once

#include <string>

#include "dtf/cable.h"

// The cable list: the built-in cables, then the custom ones (as many as the
// list holds), custom names marked "[CUSTOM] "; in feet the figures per foot.
// The chosen row index, or -1 when the list was left with ESC.
int cableListBuild();
// The metre figures of a row of the cable list; false past it.
bool cableListRow(int index, stCABLETEXT& row);
// The figures of custom cable index; false past the custom cables.
bool cableFavoriteRow(int index, stCABLETEXT& row);
// The custom cables alone, with their delete keys (menu 1140); the chosen
// custom cable's index, or -1.
int cableFavoriteListBuild();
// The window list; the chosen window index, or -1.
int windowListBuild();
// The built-in bands with the add-favourite key, in the band-list menu
// given; the chosen band's index, or -1.
int bandListBuild(int menuId);
// The favourite bands with their delete keys (menu 1160); the chosen
// favourite's index, or -1.
int bandFavoriteListBuild();
// The bias-tee voltages ("%dV") under the given header; the chosen voltage, or -1.
int biasVoltageListBuild(const char* header);
