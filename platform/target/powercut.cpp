// Instrument build: power cuts are real here; nothing is counted.
#include "../powercut.h"

namespace platform {

void writeStep(const char*) {}
void powerCutArm(long) {}
long powerCutSteps() { return 0; }

}  // namespace platform
