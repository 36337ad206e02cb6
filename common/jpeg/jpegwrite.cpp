#include "jpegwrite.h"

#include <csetjmp>
#include <vector>

#include <jpeglib.h>

namespace {

// libjpeg's own handler exits the process; this one returns to the writer.
struct ErrorTrap {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void trapError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1); }

void silence(j_common_ptr) {}

// Kept apart from jpegWrite so that no object with a destructor lives in
// the frame that setjmp returns to.
bool encode(jpeg_compress_struct& cinfo, ErrorTrap& trap, std::FILE* out, int width, int height, int quality,
            const JpegRowFn& row, std::vector<std::uint8_t>& buffer) {
  if (setjmp(trap.jump)) return false;
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    row(int(cinfo.next_scanline), buffer.data());
    JSAMPROW rp = buffer.data();
    jpeg_write_scanlines(&cinfo, &rp, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

bool jpegWrite(std::FILE* out, int width, int height, int quality, const JpegRowFn& row) {
  if (!out || width <= 0 || height <= 0) return false;
  std::vector<std::uint8_t> buffer(std::size_t(width) * 3);
  jpeg_compress_struct cinfo{};
  ErrorTrap trap{};
  cinfo.err = jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = trapError;
  trap.mgr.output_message = silence;
  jpeg_create_compress(&cinfo);
  const bool ok = encode(cinfo, trap, out, width, height, quality, row, buffer);
  jpeg_destroy_compress(&cinfo);
  return ok && std::fflush(out) == 0 && !std::ferror(out);
}
