// Windows: Blackman against scipy's periodic Blackman, the table windows
// read from a coefficient file written by the test, and the file's faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "dtf/window.h"
#include "oracle.h"
#include "support/testroot.h"

namespace {

const char* const kFile = "/korvale/window_table_file.csv";
// The file is these four tables back to back with no header, so this order fixes where each one
// starts. Together they make 126 + 251 + 501 + 1001 = 1879 lines.
const std::size_t kLengths[] = {126, 251, 501, 1001};

// A distinct coefficient for every table, column and line, so that reading
// the wrong one shows.
double coefficient(std::size_t table, std::size_t column, std::size_t k) {
  // Values stay between 0.25 and 1.05, so no column can sum to zero. At k = 0 the sine vanishes
  // and the three columns agree; they part from the next line on.
  return 0.5 + 0.1 * double(table) + 0.25 * std::sin(0.01 * double(k) * double(column + 1));
}

std::string tableFile() {
  std::ostringstream out;
  char line[128];
  for (std::size_t t = 0; t < 4; ++t)
    for (std::size_t k = 0; k < kLengths[t]; ++k) {
      std::snprintf(line, sizeof line, "%.6f,%.6f,%.6f\r\n", coefficient(t, 0, k), coefficient(t, 1, k),
                    coefficient(t, 2, k));
      out << line;
    }
  return out.str();
}

// The imaginary part is -2, so a window that skips it or copies the real part into it is noticed.
std::vector<float> ones(std::size_t n) {
  std::vector<float> s(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    s[2 * k] = 1.0f;
    s[2 * k + 1] = -2.0f;
  }
  return s;
}

class WindowTable : public ::testing::Test {
 protected:
  TestRoot root;
};

TEST_F(WindowTable, BlackmanIsThePeriodicBlackmanWithoutGainCorrection) {
  // 300 is no table length: Blackman is computed, so it works there too.
  for (std::size_t n : {126u, 501u, 1001u, 300u}) {
    SCOPED_TRACE(n);
    std::vector<float> s = ones(n);
    EXPECT_EQ(dtfApplyWindow(s.data(), n, DTF_WINDOW_BLACKMAN), 1.0f);
    const std::vector<double> w = pythonOracle(
        "from scipy.signal import windows\ny = windows.blackman(int(x[0]), sym=False)", {double(n)});
    ASSERT_EQ(w.size(), n);
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_NEAR(s[2 * k], w[k], 2e-6) << k;
      ASSERT_NEAR(s[2 * k + 1], -2 * w[k], 4e-6) << k;
    }
    // The first periodic Blackman value is 0.42 - 0.5 + 0.08 = 0.
    EXPECT_NEAR(s[0], 0.0f, 1e-6);
  }
}

TEST_F(WindowTable, TableWindowsAreScaledToSumToNMinusOne) {
  root.writeText(kFile, tableFile());
  ASSERT_EQ(dtfLoadWindowTable(), 1);
  for (std::size_t t = 0; t < 4; ++t) {
    const std::size_t n = kLengths[t];
    for (int index : {DTF_WINDOW_NSL, DTF_WINDOW_LSL, DTF_WINDOW_MSL}) {
      SCOPED_TRACE(std::to_string(n) + " " + dtfWindowShortName(index));
      // Relies on the three table windows having consecutive indices in the order of the file's
      // columns.
      const std::size_t column = std::size_t(index - DTF_WINDOW_NSL);
      double sum = 0;
      for (std::size_t k = 0; k < n; ++k) sum += float(coefficient(t, column, k));
      std::vector<float> s = ones(n);
      const float g = dtfApplyWindow(s.data(), n, index);
      // The gain is (n - 1) / sum. Coefficients averaging 0.5 over 501 points would sum to 250.5
      // and give 500 / 250.5, about 1.996.
      EXPECT_NEAR(g, double(n - 1) / sum, 1e-5 * g);
      double scaledSum = 0;
      for (std::size_t k = 0; k < n; ++k) {
        const double want = coefficient(t, column, k) * (n - 1) / sum;
        ASSERT_NEAR(s[2 * k], want, 1e-5) << k;
        ASSERT_NEAR(s[2 * k + 1], -2 * want, 2e-5) << k;
        scaledSum += s[2 * k];
      }
      EXPECT_NEAR(scaledSum, double(n - 1), 1e-3);
    }
  }
}

TEST_F(WindowTable, NothingHappensWithoutATableForTheRequest) {
  root.writeText(kFile, tableFile());
  ASSERT_EQ(dtfLoadWindowTable(), 1);
  struct Case {
    std::size_t n;
    int index;
  };
  // Covers the rectangular window, a length without a table, indices outside the list, and 2049
  // points, which even Blackman refuses. A return of 0 means untouched samples, unlike the 1
  // Blackman returns when it is applied.
  const Case cases[] = {{501, DTF_WINDOW_RECTANGULAR}, {300, DTF_WINDOW_NSL}, {1001, 5},
                        {1001, -1},                    {2049, DTF_WINDOW_BLACKMAN}, {2049, DTF_WINDOW_MSL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.index));
    std::vector<float> s = ones(c.n);
    const std::vector<float> before = s;
    EXPECT_EQ(dtfApplyWindow(s.data(), c.n, c.index), 0.0f);
    EXPECT_EQ(s, before);
  }
}

// Without the file, or with a damaged one, the table windows must leave the
// samples as they are: a zero coefficient sum would otherwise make every
// DTF result NaN.
TEST_F(WindowTable, MissingOrDamagedFileActsAsNoWindow) {
  std::string full = tableFile();
  std::string shortFile = full.substr(0, full.size() / 2);
  std::string badLine = full;
  badLine.replace(badLine.find("\r\n", 5000) + 2, 1, "x");
  std::string zeros;
  // As many well-formed lines as the file needs, so only the zero sums can make it unusable, and
  // the loader prints nothing.
  for (int i = 0; i < 1879; ++i) zeros += "0,0,0\n";
  struct Case {
    const char* what;
    const std::string* text;  // null: no file
    // Null stands for a message whose line number is not fixed here; only its beginning is
    // compared.
    const char* console;
  };
  const Case cases[] = {{"missing", nullptr, "window file not found!\r"},
                        {"short", &shortFile, nullptr},
                        {"bad line", &badLine, nullptr},
                        {"all zero", &zeros, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A good table first, so that a refused file must also clear it.
    root.writeText(kFile, full);
    ASSERT_EQ(dtfLoadWindowTable(), 1);
    // The good file was just written to the same path, so the missing case has to delete it.
    if (c.text) root.writeText(kFile, *c.text);
    else std::remove(root.at(kFile).c_str());
    testing::internal::CaptureStdout();
    dtfLoadWindowTable();
    const std::string console = testing::internal::GetCapturedStdout();
    if (c.console) EXPECT_EQ(console, c.console);
    else EXPECT_EQ(console.rfind("window file invalid at line ", 0), 0u) << console;

    for (int index : {DTF_WINDOW_NSL, DTF_WINDOW_LSL, DTF_WINDOW_MSL}) {
      std::vector<float> s = ones(501);
      const std::vector<float> before = s;
      EXPECT_EQ(dtfApplyWindow(s.data(), 501, index), 0.0f);
      EXPECT_EQ(s, before);
    }
    std::vector<float> s = ones(501);
    EXPECT_EQ(dtfApplyWindow(s.data(), 501, DTF_WINDOW_BLACKMAN), 1.0f);
    // Index 250 is next to the middle of 501 points, where the Blackman window reaches almost 1.
    EXPECT_NEAR(s[2 * 250], 1.0f, 1e-3);  // Blackman still works
  }
}

// An index past the last window gives an empty string, not a null pointer.
TEST(WindowNames, ListAndShortTexts) {
  EXPECT_STREQ(dtfWindowName(0), "Rectangular");
  EXPECT_STREQ(dtfWindowName(2), "NSL(Nominal Side Lobe)");
  EXPECT_STREQ(dtfWindowName(4), "MSL(Minimum Side Lobe)");
  EXPECT_STREQ(dtfWindowShortName(3), "LSL");
  EXPECT_STREQ(dtfWindowShortName(1), "Blackman");
  EXPECT_STREQ(dtfWindowName(5), "");
}

}  // namespace
