// A fresh instrument root laid out as a recovery instrument of one model,
// the recovery hardware opened on it, and helpers to build packages.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/recoveryboard.h"

using Tree = std::map<std::string, std::string>;  // relative path -> content

class RecoveryRoot {
 public:
  explicit RecoveryRoot(int model = 102, unsigned nandId = sim::kNand256MByte);
  ~RecoveryRoot();
  RecoveryRoot(const RecoveryRoot&) = delete;
  RecoveryRoot& operator=(const RecoveryRoot&) = delete;

  std::string at(const std::string& instrumentPath) const { return folder_ + instrumentPath; }
  void write(const std::string& instrumentPath, const std::string& content) const;
  std::string read(const std::string& instrumentPath) const;
  bool exists(const std::string& instrumentPath) const;
  // Files under an instrument folder, relative path -> content.
  Tree tree(const std::string& instrumentPath) const;
  // Builds OLM_<name>.FW with scripts/make-upgrade-package.sh from the tree
  // in /data/usb; returns its instrument path.
  std::string buildPackage(const Tree& files, const std::string& name = "OLM_TEST.FW") const;
  // Selects the package as the GUI does.
  void select(const std::string& instrumentPath) const;

 private:
  std::string folder_;
};

// Writes every file of the tree under a folder.
void writeTree(const std::string& folder, const Tree& files);
// Moves a gzip file's 10-byte header to its end behind a "BLANK" marker.
void markAsPackage(const std::string& file);
// An XSVF file the simulated FPGA accepts, holding this design.
std::string fpgaFile(const std::string& design);
// Runs a python3 snippet; its exit status.
int python(const std::string& code);
// The application files of a package of this version.
Tree appTree(const std::string& version);
// A full package tree: kernel, FPGA, application, links, script.
Tree fullPackage(const std::string& version, bool wide = false,
                 const std::string& flags = "KERNEL_UPGRADE=yes\nFPGA_UPGRADE=yes\nAPP_UPGRADE=yes\n");
