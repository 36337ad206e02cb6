// mkroot FOLDER [--restart PROGRAM]: writes an instrument root.
#include <cstdio>
#include <cstring>
#include <string>

#include "rootbuilder.h"

int main(int argc, char** argv) {
  image::RootOptions o;
  o.imageFolder = image::builtImageFolder();
  for (int i = 1; i < argc; ++i) {
    // The ++i takes the program name along with the option, so the loop does not mistake it for a
    // folder. A repeated option overwrites the earlier value.
    if (std::strcmp(argv[i], "--restart") == 0 && i + 1 < argc) o.restartProgram = argv[++i];
    else if (o.folder.empty()) o.folder = argv[i];
    else {
      std::fprintf(stderr, "usage: mkroot FOLDER [--restart PROGRAM]\n");
      return 2;
    }
  }
  if (o.folder.empty()) {
    std::fprintf(stderr, "usage: mkroot FOLDER [--restart PROGRAM]\n");
    return 2;
  }
  std::string error;
  // Exit status 1 marks a failed build, 2 a wrong command line.
  if (!image::buildRoot(o, &error)) {
    std::fprintf(stderr, "mkroot: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
