// Draw routines of the reflection and transmission screens.
#pragma once

// One sweep pass, then the view, the progress line and the information panel.
int chartDrawSweepScreen();
// Draw routine while the Smith view is on.
int chartDrawSmithScreen();
