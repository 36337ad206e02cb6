/*
 * Writes the input numbers and a completed script to a temporary folder, runs Python on them and
 * parses the numbers it saves. Failures are recorded as test failures and return an empty vector,
 * so callers check the size before indexing. The folder is removed on every return path.
 */
#include "oracle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
constexpr const char* kPython = "/usr/bin/python3";

struct TempFolder {
  std::string path;
  TempFolder() {
    char name[] = "/tmp/moonfish-oracle-XXXXXX";
    if (const char* made = mkdtemp(name)) path = made;
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

std::vector<double> pythonOracle(const std::string& script, const std::vector<double>& input) {
  std::vector<double> out;
  TempFolder dir;
  if (dir.path.empty()) {
    ADD_FAILURE() << "no temporary folder";
    return out;
  }
  {
    // The enclosing block closes both streams, flushing them before Python opens the files.
    std::ofstream in(dir.path + "/in.txt");
    // 17 significant digits bring a double back unchanged.
    in.precision(17);
    for (double v : input) in << v << '\n';
    std::ofstream py(dir.path + "/oracle.py");
    py << "import sys\nimport numpy as np\n"
       << "x = np.atleast_1d(np.loadtxt(sys.argv[1], dtype=np.float64, ndmin=1))\n"
       << script << "\n"
       << "np.savetxt(sys.argv[2], np.ravel(np.asarray(y, dtype=np.float64)), fmt='%.17g')\n";
  }
  const std::string command = std::string(kPython) + " " + dir.path + "/oracle.py " + dir.path +
                              "/in.txt " + dir.path + "/out.txt";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "python oracle failed: " << script;
    return out;
  }
  std::ifstream result(dir.path + "/out.txt");
  // strtod also accepts the inf and nan that savetxt can write.
  for (std::string token; result >> token;) out.push_back(std::strtod(token.c_str(), nullptr));
  return out;
}
