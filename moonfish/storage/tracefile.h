// Trace files (".tra") on the instrument's storage; the image and its codec
// are tracecodec/traceimage.h.
#pragma once

#include <string>

#include "tracecodec/traceimage.h"

// Reads a ".tra" file: decoded, an old layout converted, not validated.
// TRACE_FILE_OK or TRACE_READ_FAILED (missing, not ".tra", too large, damaged).
int traceFileReadImage(const std::string& instrumentPath, TraceImage& image);
// traceFileReadImage and traceFileValidate; 1, or 0 with "Verify Error...".
int traceFileRead(const std::string& instrumentPath, TraceImage& image);
// The file part of a load: TRACE_FILE_OK with the record filled, else
// TRACE_READ_FAILED, TRACE_BAD_SIGNATURE or TRACE_INVALID (record untouched).
int traceFileOpen(const std::string& instrumentPath, stTRACEFILE& record);
// Read and validate only: TRACE_FILE_OK, TRACE_BAD_SIGNATURE, or TRACE_INVALID
// for any other failure ("Corrupted File...").
int traceFileCheck(const std::string& instrumentPath);
// Writes the image verified (rlcode.h). Internal storage: refused (0) when the
// trace folder holds TRACE_MAX_INTERNAL files; the stick: refused when it has
// no room. 1, FILE_VERIFY_FAILED, or -1.
int traceFileWrite(const std::string& instrumentPath, const TraceImage& image, bool usb, bool verify = true);
// The label of a saved trace: the name after the last "/", "default.tra" as "current.tra".
std::string traceFileLabel(const std::string& path);
