// What the fuzz programs share: the input as a file in the instrument root,
// and the analyzer booted once per process for parsers that need its state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Scenario;
class TestRoot;

// An instrument root built on the first call and kept for the process.
const TestRoot& fuzzRoot();
// The analyzer booted headless in its own root on the first call (exits
// the process when start-up fails: nothing could be fuzzed).
Scenario& fuzzAnalyzer();

// Writes the input as a file at an instrument path under the current root.
void fuzzWriteFile(const std::string& instrumentPath, const std::uint8_t* data, std::size_t size);
// Removes a file or folder under the current root.
void fuzzRemove(const std::string& instrumentPath);
