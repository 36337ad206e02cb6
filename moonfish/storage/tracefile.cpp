// Trace files on the instrument's storage: read, checked, written verified.
#include "tracefile.h"

#include <cstdio>
#include <vector>

#include "core/global.h"
#include "file.h"
#include "rlcode.h"

// Changing one set of constants alone stops the build here.
static_assert(TRACE_OBJECT_VSWR == OBJECT_VSWR && TRACE_OBJECT_DTF == OBJECT_DTF && TRACE_OBJECT_CABLE == OBJECT_CABLE &&
                  TRACE_OBJECT_ILOSS == OBJECT_ILOSS && TRACE_OBJECT_IGAIN == OBJECT_IGAIN,
              "the trace codec numbers the modes as the analyzer does");

// ---- files

int traceFileReadImage(const std::string& instrumentPath, TraceImage& image) {
  // Refused before any file access, with `image` left as it was.
  if (instrumentPath.find(".tra") == std::string::npos) return TRACE_READ_FAILED;
  // One byte more than allowed tells a file that is too large.
  std::vector<std::uint8_t> code(TRACE_FILE_MAX_BYTES + 1);
  // With a maximum of 10, a file of 10 bytes gives 10 and a longer one 11. The count is not tested
  // here but handed to traceImageDecode, whose false becomes TRACE_READ_FAILED.
  code.resize(fileReadRaw(instrumentPath, code.data(), code.size()));
  return traceImageDecode(code.data(), code.size(), image) ? TRACE_FILE_OK : TRACE_READ_FAILED;
}

int traceFileRead(const std::string& instrumentPath, TraceImage& image) {
  if (traceFileReadImage(instrumentPath, image) == TRACE_FILE_OK && traceFileValidate(image)) return 1;
  std::printf("Verify Error...%s\n\r", instrumentPath.c_str());
  return 0;
}

namespace {
// The signature is tested before the contents, so a file with an unknown signature gives
// TRACE_BAD_SIGNATURE even if it would fail validation too. Only the read failure is printed here;
// the callers report TRACE_INVALID in their own words.
int openImage(const std::string& instrumentPath, TraceImage& image) {
  if (traceFileReadImage(instrumentPath, image) != TRACE_FILE_OK) {
    std::printf("Verify Error...%s\n\r", instrumentPath.c_str());
    return TRACE_READ_FAILED;
  }
  if (!traceImageSignatureKnown(image)) return TRACE_BAD_SIGNATURE;
  return traceFileValidate(image) ? TRACE_FILE_OK : TRACE_INVALID;
}
}  // namespace

int traceFileOpen(const std::string& instrumentPath, stTRACEFILE& record) {
  TraceImage image;
  const int result = openImage(instrumentPath, image);
  if (result == TRACE_INVALID) std::printf("I'm traceload()\n\r");
  // Decoding into the record comes last, from a local image, which is what keeps the record
  // untouched on failure.
  if (result == TRACE_FILE_OK) traceFileDecode(image, record);
  return result;
}

int traceFileCheck(const std::string& instrumentPath) {
  TraceImage image;
  const int result = openImage(instrumentPath, image);
  // The bad signature keeps its own code. A read failure is folded into TRACE_INVALID, so a
  // missing file prints both "Verify Error..." and "Corrupted File...".
  if (result == TRACE_FILE_OK || result == TRACE_BAD_SIGNATURE) return result;
  std::printf("Corrupted File...\n\r");
  return TRACE_INVALID;
}

int traceFileWrite(const std::string& instrumentPath, const TraceImage& image, bool usb, bool verify) {
  // The test comes before any compression or writing; at exactly TRACE_MAX_INTERNAL files the
  // folder is already full.
  if (usb ? !fileUsbHasRoom() : fileCount(TRACE_FOLDER, ".tra") >= TRACE_MAX_INTERNAL) return 0;
  return fileWriteCompressed(instrumentPath, image.data(), image.size(), verify);
}

// "/a/run1.tra" gives "run1.tra", a name without a slash is kept whole, and a path ending in "/"
// gives an empty label.
std::string traceFileLabel(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name == "default.tra" ? "current.tra" : name;
}
