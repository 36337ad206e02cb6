// Fresh instrument roots for tests, and the simulated board reset for each.
#include "testroot.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/hooks.h"
#include "platform/host/hostroot.h"
#include "rootbuilder.h"
#include "sim/instrument.h"

namespace {

// A TCP port nobody holds now, so that parallel tests each get their own PC
// link server; 0 when none could be found.
int freeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  // Port 0 in the zeroed address asks the kernel to pick a free one, and getsockname() tells
  // which. The socket is closed again so that the link server can bind that port itself; a failure
  // leaves 0.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

}  // namespace

TestRoot::TestRoot() {
  if (const int port = freeTcpPort()) setenv("MOONFISH_LAN_PORT", std::to_string(port).c_str(), 1);
  const char* tmp = getenv("TMPDIR");
  // mkdtemp() replaces the X's in place, so it needs a writable buffer, and its result points into
  // pattern; folder_ takes a copy. An empty TMPDIR counts as unset.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/moonfish-test-XXXXXX";
  const char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  folder_ = made;
  image::RootOptions o;
  o.folder = folder_;
  o.imageFolder = image::builtImageFolder();
  std::string error;
  if (!image::buildRoot(o, &error)) throw std::runtime_error(error);
  if (!platform::hostSetRoot(folder_)) throw std::runtime_error("root name refused");
  // The board is shared by the whole process, so what an earlier test did to it is cleared here.
  sim::board().reset();
  sim::board().clearLog();
  sim::attachRoot(folder_);
  // The analyzer's layers are wired as at start-up, for tests that skip it.
  appConnectHooks();
}

TestRoot::~TestRoot() {
  // The error_code form reports file system errors without throwing; an exception leaving a
  // destructor would end the program.
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

void TestRoot::writeFile(const std::string& p, const std::vector<unsigned char>& bytes) const {
  // at() simply joins the two strings, so p must begin with a slash. The stream creates the file
  // but not its folders.
  std::ofstream out(at(p), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void TestRoot::writeText(const std::string& p, const std::string& text) const {
  std::ofstream out(at(p), std::ios::binary | std::ios::trunc);
  out << text;
}

// A file that cannot be opened reads as an empty string, like an empty file; exists() tells the
// two apart.
std::string TestRoot::readText(const std::string& p) const {
  std::ifstream in(at(p), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TestRoot::exists(const std::string& p) const { return std::filesystem::exists(at(p)); }

std::vector<std::string> simCommands(const TestRoot& root) {
  std::vector<std::string> lines;
  std::istringstream in(root.readText("/sim/commands.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
