#include "fuzzinput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/paths.h"
#include "support/headless.h"
#include "support/scenario.h"
#include "support/testroot.h"

const TestRoot& fuzzRoot() {
  static const TestRoot root;
  return root;
}

Scenario& fuzzAnalyzer() {
  static Scenario* analyzer = [] {
    useHeadlessDisplay();
    // Kept to the end of the process: its teardown would run after the
    // sanitizers' leak check has no more say.
    static Scenario s;
    if (!s.booted()) {
      std::fprintf(stderr, "the analyzer did not start:\n%s\n", s.console().c_str());
      std::exit(2);
    }
    return &s;
  }();
  return *analyzer;
}

void fuzzWriteFile(const std::string& instrumentPath, const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = platform::path(instrumentPath);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void fuzzRemove(const std::string& instrumentPath) {
  std::error_code ec;
  std::filesystem::remove_all(platform::path(instrumentPath), ec);
}
