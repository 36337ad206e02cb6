// The frame composer: one picture of the whole screen per main-loop pass.
#pragma once

// Gives each measurement screen its draw routine (start-up, after uiInit).
void frameInit();
// Draws the whole frame onto the back surface; 1, or -1 without surfaces.
int uiDrawAllObject();
// The company line and the clock at the top left.
void uiDrawCompanyLine();
