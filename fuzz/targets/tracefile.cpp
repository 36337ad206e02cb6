// Trace files from a stick or the PC: the codec alone, then the whole load
// into a recall slot and into the recall view of the running analyzer.
#include <cstdint>

#include "analysis/trace.h"
#include "fuzzinput.h"
#include "storage/file.h"
#include "storage/tracefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TraceImage old;
  traceFileConvertOld(data, size, old);
  TraceImage image;
  // A file the codec refuses is refused by the load at the same step.
  if (!traceImageDecode(data, size, image)) return 0;
  stTRACEFILE record;
  if (traceFileValidate(image)) traceFileDecode(image, record);

  fuzzAnalyzer();
  const std::string file = std::string(TRACE_FOLDER) + "fuzz.tra";
  fuzzWriteFile(file, data, size);
  traceFileCheck(file);
  traceLoad(file.c_str(), false);
  traceLoad(file.c_str(), true);
  return 0;
}
