// Writing small scripts as the instrument stores them (UTF-16 LE with a
// byte-order mark, CR LF line ends) and iconv as the oracle for encodings.
#pragma once

#include <iconv.h>

#include <string>
#include <vector>

#include "support/testroot.h"

namespace menutest {

// UTF-8 lines to the script file bytes; lines are joined with CR LF and the
// last one gets CR LF too unless unterminated is set.
inline std::vector<unsigned char> scriptBytes(const std::vector<std::string>& lines, bool unterminated = false) {
  std::string utf8;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    utf8 += lines[i];
    if (i + 1 < lines.size() || !unterminated) utf8 += "\r\n";
  }
  std::vector<unsigned char> out = {0xFF, 0xFE};
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  std::vector<char> buf(utf8.size() * 4 + 16);
  char* in = utf8.data();
  char* o = buf.data();
  std::size_t inLeft = utf8.size(), outLeft = buf.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.insert(out.end(), buf.data(), o);
  return out;
}

inline void writeScript(const TestRoot& root, const std::string& path, const std::vector<std::string>& lines,
                        bool unterminated = false) {
  root.writeFile(path, scriptBytes(lines, unterminated));
}

// iconv of a whole string.
inline std::string convert(const std::string& text, const char* to, const char* from = "UTF-8") {
  iconv_t cd = iconv_open(to, from);
  std::string in = text;
  std::vector<char> buf(text.size() * 4 + 16);
  char* ip = in.data();
  char* op = buf.data();
  std::size_t inLeft = in.size(), outLeft = buf.size();
  iconv(cd, &ip, &inLeft, &op, &outLeft);
  iconv_close(cd);
  return std::string(buf.data(), op);
}

}  // namespace menutest
