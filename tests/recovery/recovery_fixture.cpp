/*
 * Gives a recovery test a throwaway folder that plays the instrument's file system, and makes the
 * firmware it installs. Instrument paths start with a slash and are mapped under that folder.
 * appTree and fullPackage describe content as maps, buildPackage turns such a map into a package
 * file through the packaging script, and select records that file in KV for the upgrade engine.
 * The platform root, the simulated board and KV are shared by the whole process, so only one
 * RecoveryRoot should be alive at a time.
 */
#include "recovery_fixture.h"

#include <stdlib.h>

#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "hal_kdevice.h"
#include "kv.h"
#include "pause.h"
#include "platform/host/hostroot.h"
#include "support/fpgafile.h"

namespace fs = std::filesystem;

RecoveryRoot::RecoveryRoot(int model, unsigned nandId) {
  char name[] = "/tmp/recovery-test-XXXXXX";
  // mkdtemp replaces the X's in place, so name has to be a writable array.
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
  folder_ = name;
  if (!platform::hostSetRoot(folder_)) throw std::runtime_error("root refused");
  sim::recoveryBoard().reset();
  if (!sim::installRecoveryFlash(folder_, model, nandId)) throw std::runtime_error("flash layout failed");
  fs::create_directories(folder_ + "/data/usb");
  KV::ResetAll();
  recoverySkipPauses(true);
  // The device is closed and opened again so that it belongs to the new root and not to one an
  // earlier test used.
  close_kdevice();
  init_kdevice();
  KDeviceHal().SystemGetModel();
}

RecoveryRoot::~RecoveryRoot() {
  close_kdevice();
  std::error_code ec;
  // The error_code overload keeps a failed clean-up from throwing out of the destructor.
  fs::remove_all(folder_, ec);
}

void writeTree(const std::string& folder, const Tree& files) {
  for (const auto& [rel, content] : files) {
    // The key must be relative: with an absolute right-hand side, fs::path's / operator drops the
    // folder, and the file would land outside the root.
    const fs::path p = fs::path(folder) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
  }
}

void RecoveryRoot::write(const std::string& p, const std::string& content) const {
  // Dropping the leading slash makes the path relative, as writeTree needs: /data/usb/f.FW becomes
  // data/usb/f.FW.
  writeTree(folder_, {{p.substr(1), content}});
}

// A missing file reads as an empty string, just like an empty one; use exists() to tell them
// apart.
std::string RecoveryRoot::read(const std::string& p) const {
  std::ifstream in(at(p), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool RecoveryRoot::exists(const std::string& p) const { return fs::exists(at(p)); }

// A missing folder gives an empty map, and empty subfolders do not show, so two trees compare
// equal when their files do.
Tree RecoveryRoot::tree(const std::string& p) const {
  Tree t;
  if (!fs::exists(at(p))) return t;
  for (const auto& e : fs::recursive_directory_iterator(at(p))) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), at(p)).string();
    t[rel] = read(p + "/" + rel);
  }
  return t;
}

std::string RecoveryRoot::buildPackage(const Tree& files, const std::string& name) const {
  const std::string src = folder_ + "/pkgsrc-" + name;
  writeTree(src, files);
  const std::string out = "/data/usb/" + name;
  const std::string cmd = std::string("sh '") + MOONFISH_SOURCE_DIR + "/scripts/make-upgrade-package.sh' '" + src +
                          "' '" + at(out) + "'";
  // A failing script marks the test as failed, but the path is still returned and the test goes
  // on.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  fs::remove_all(src);
  return out;
}

void RecoveryRoot::select(const std::string& p) const {
  KV kv;
  kv.SetClearUpgrade();
  const QFileInfo info(QString::fromStdString(p));
  kv.SetUpgradeProcessFileString(info.fileName());
  // The GUI stores the directory as it sees it: an instrument path.
  const QString dir = QString::fromStdString(p.substr(0, p.rfind('/')));
  // QFileInfo("/data/usb/x").path() is /data/usb, whereas without the added name it would be
  // /data.
  kv.SetUpgradeProcessFilePath(QFileInfo(dir + "/x"));
}

void markAsPackage(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  ASSERT_GE(data.size(), 20u);
  // The result is ten bytes longer than the input: a 500-byte gzip file gives 10 marker bytes, 490
  // bytes of body and the 10 header bytes, 510 in all.
  const std::string out = "BLANK12345" + data.substr(10) + data.substr(0, 10);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << out;
}

std::string fpgaFile(const std::string& design) {
  const XsvfWriter w = fpgaConfiguration(design);
  const auto& b = w.bytes();
  return std::string(b.begin(), b.end());
}

int python(const std::string& code) {
  char name[] = "/tmp/recovery-py-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return -1;
  std::ofstream(name) << code;
  // This is the raw status from system(), so compare it with 0 only: on Linux an exit code of 1
  // arrives as 256.
  const int status = std::system((std::string("python3 ") + name).c_str());
  ::unlink(name);
  ::close(fd);
  return status;
}

namespace {
const std::string kRelease = "2.6.35.7-sim";
}
Tree appTree(const std::string& version) {
  return {{"olm", "application " + version}, {"img/logo.bmp", "logo " + version}, {"lang/en.scr", "menus " + version}};
}

// A full package: kernel, FPGA, application, links, script.
Tree fullPackage(const std::string& version, bool wide, const std::string& flags) {
  Tree t;
  t["run.sh"] = "#!/bin/sh\necho run " + version + "\n";
  t["MakeUpgrade/flag/UpgradeFlag.sh"] = flags;
  const std::string kernel = "kernel image " + version + std::string(3000, char('k'));
  if (wide) {
    t["MakeUpgrade/kernel_ZT425C/kernel_olm_" + kRelease + "_ZT425C"] = kernel;
    t["MakeUpgrade/fpga_ZT425C/olm_ZT425C.xsvf"] = fpgaFile("design " + version);
    t["MakeUpgrade/fpga_ZT425C/fpga_version_ZT425C.txt"] = version + "\n";
  } else {
    t["MakeUpgrade/kernel/kernel_olm_" + kRelease] = kernel;
    t["MakeUpgrade/fpga/olm.xsvf"] = fpgaFile("design " + version);
    t["MakeUpgrade/fpga/fpga_version.txt"] = version + "\n";
  }
  for (const auto& [k, v] : appTree(version)) t["MakeUpgrade/korvale/app/" + k] = v;
  t["MakeUpgrade/korvale/LinkFile/libs/libolm.so"] = "library " + version;
  t["MakeUpgrade/korvale/start_olm.sh"] = "start " + version;
  // The script writes through MOONFISH_ROOT so that its trace stays inside the test root, where a
  // test can read which version ran.
  t["MakeUpgrade/script/system_script.sh"] = "echo " + version + " > \"$MOONFISH_ROOT/korvale/script_ran\"\n";
  return t;
}
