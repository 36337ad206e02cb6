// A fresh instrument root for one test, chosen as this process's root, with
// the simulated board back at power-on.
#pragma once

#include <string>
#include <vector>

class TestRoot {
 public:
  TestRoot();
  ~TestRoot();
  TestRoot(const TestRoot&) = delete;
  TestRoot& operator=(const TestRoot&) = delete;

  const std::string& folder() const { return folder_; }
  // The file under the root standing for an instrument path.
  std::string at(const std::string& instrumentPath) const { return folder_ + instrumentPath; }
  void writeFile(const std::string& instrumentPath, const std::vector<unsigned char>& bytes) const;
  void writeText(const std::string& instrumentPath, const std::string& text) const;
  std::string readText(const std::string& instrumentPath) const;
  bool exists(const std::string& instrumentPath) const;

 private:
  std::string folder_;
};

// Lines of the simulated system programs' log ("date -u ...", "mount ...").
std::vector<std::string> simCommands(const TestRoot& root);
