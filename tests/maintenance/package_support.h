// Packages for the update tests: good ones from a folder through the
// package tool, hostile ones from the python case writer.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline int runCommand(const std::string& cmd) { return std::system(cmd.c_str()); }

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// scripts/make-package.sh FOLDER OUT; its exit status.
inline int makePackage(const std::string& folder, const std::string& out) {
  return runCommand(std::string("sh ") + MOONFISH_SOURCE_DIR + "/scripts/make-package.sh '" + folder + "' '" + out +
                    "' 2>/dev/null");
}

inline bool writeCase(const std::string& out, const std::string& name) {
  return runCommand(std::string("/usr/bin/python3 ") + MOONFISH_SOURCE_DIR + "/tests/maintenance/package_case.py '" +
                    out + "' " + name) == 0;
}
