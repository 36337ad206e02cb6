// The analyzer program: its layers wired together, then start-up, the main
// loop and the teardown.
#include "app/hooks.h"
#include "app/mainloop.h"

int main() {
  appConnectHooks();
  return mainEntry();
}
