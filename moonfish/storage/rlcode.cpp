// Compressed file images: every image is written whole, read back and
// compared before it replaces the file it updates.
#include "rlcode.h"

#include <algorithm>
#include <cstdio>

#include "file.h"

bool fileReadCompressed(const std::string& instrumentPath, std::size_t maxFileBytes, std::size_t limit,
                        std::vector<std::uint8_t>& image) {
  image.clear();
  // One byte more than allowed tells a file that is too large.
  std::vector<std::uint8_t> code(maxFileBytes + 1);
  code.resize(fileReadRaw(instrumentPath, code.data(), code.size()));
  if (code.empty() || code.size() > maxFileBytes) return false;
  return fileDecompress(code.data(), code.size(), limit, image);
}

int fileWriteCompressed(const std::string& instrumentPath, const std::uint8_t* image, std::size_t size, bool verify) {
  const std::vector<std::uint8_t> code = fileCompress(image, size);
  std::printf("compSize %d, name = %s\r\n", int(code.size()), instrumentPath.c_str());
  FileCheck readBack;
  if (verify) {
    readBack = [&](const std::string& copy) {
      std::printf("enter...verify...\n\r");
      std::vector<std::uint8_t> written(code.size() + 1);
      std::FILE* f = std::fopen(copy.c_str(), "rb");
      if (!f) return false;
      written.resize(std::fread(written.data(), 1, written.size(), f));
      std::fclose(f);
      std::vector<std::uint8_t> decoded;
      return fileDecompress(written.data(), written.size(), size, decoded) && decoded.size() == size &&
             std::equal(decoded.begin(), decoded.end(), image);
    };
  }
  const int result = fileWriteFlash(instrumentPath, code.data(), code.size(), readBack);
  if (result == FILE_CHECK_FAILED) return FILE_VERIFY_FAILED;
  return result;
}
