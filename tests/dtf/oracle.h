// Independent reference values from numpy/scipy: the test hands numbers to a
// short Python script and reads its numbers back.
#pragma once

#include <string>
#include <vector>

// Runs the script with Debian's python3 (which has numpy and scipy). The
// script finds the input as the array `x` (float64, 1-D) and leaves its
// answer in `y` (any shape; flattened). Fails the test when Python fails.
std::vector<double> pythonOracle(const std::string& script, const std::vector<double>& input);
