// Desktop build: instrument paths lie under a root folder that stands for "/".
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "../paths.h"
#include "hostroot.h"

namespace platform {
namespace {

// Places instrument paths below one root folder per process. root() settles the folder on first
// use, from MOONFISH_ROOT or the built-in default, and hostSetRoot() can replace it; both work
// under g_rootMutex.
std::mutex g_rootMutex;
std::string g_root;
bool g_rootChosen = false;

std::string rootFromEnvironment() {
  const char* env = std::getenv("MOONFISH_ROOT");
  std::string folder = (env && *env) ? env : MOONFISH_DEFAULT_ROOT;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!hostRootNameSafe(folder)) {
    std::fprintf(stderr, "MOONFISH_ROOT \"%s\" holds characters that are not allowed\n",
                 folder.c_str());
    std::exit(2);
  }
  return folder;
}

}  // namespace

bool hostRootNameSafe(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return false;
  for (char c : folder) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    if (!ok) return false;
  }
  return true;
}

bool hostSetRoot(const std::string& folder) {
  // Tested before anything is stored, so a refused name such as "/tmp/my root" leaves the current
  // root in place.
  if (!hostRootNameSafe(folder)) return false;
  std::lock_guard<std::mutex> lock(g_rootMutex);
  g_root = folder;
  g_rootChosen = true;
  return true;
}

const std::string& root() {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  // Runs with g_rootMutex held, so rootFromEnvironment() must not call root() or path(): the mutex
  // is not recursive and would deadlock.
  if (!g_rootChosen) {
    g_root = rootFromEnvironment();
    g_rootChosen = true;
  }
  return g_root;
}

std::string path(const std::string& instrumentPath) {
  if (instrumentPath.empty() || instrumentPath[0] != '/') return instrumentPath;
  return root() + instrumentPath;
}

}  // namespace platform
