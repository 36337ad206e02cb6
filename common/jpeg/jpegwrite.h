// Baseline JPEG writing for the analyzer's screenshots and the image's
// pictures: one RGB row at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

// Fills row y (width * 3 bytes, R G B) of the picture.
using JpegRowFn = std::function<void(int y, std::uint8_t* rgb)>;

// Writes a width x height picture at quality 1-100; false when the encoder
// or the file failed (a full disk ends the write, never the program).
bool jpegWrite(std::FILE* out, int width, int height, int quality, const JpegRowFn& row);
