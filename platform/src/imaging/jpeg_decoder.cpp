// JPEG through libjpeg-turbo. A warning that costs picture data (a truncated stream, damaged
// entropy data) fails the image; one that leaves the whole picture (stray bytes before a
// marker, an unknown Adobe transform or JFIF revision) does not. A picture above the size
// limit is decoded at 1/2, 1/4 or 1/8 of its size, the first that fits.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include "imaging/imaging.h"
#include "platform/src/imaging/decoders.h"

// libjpeg after the platform's headers: its TRUE and FALSE macros would hide theirs.
#include <jpeglib.h>
// jerror.h needs jpeglib.h first.
#include <jerror.h>

namespace imaging::detail {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void Abort(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

bool WarningKeepsPicture(int code) {
  return code == JWRN_EXTRANEOUS_DATA || code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC;
}

void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace output
  if (!WarningKeepsPicture(info->err->msg_code)) Abort(info);
  ++info->err->num_warnings;
}

// Runs between setjmp and the library's calls only: no object with a destructor lives here.
bool Decompress(jpeg_decompress_struct* info, ErrorManager* manager, std::span<const uint8_t> bytes, Decoded* out,
                const char** refusal) {
  if (setjmp(manager->jump) != 0) return false;
  jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(info, TRUE);
  info->out_color_space = JCS_EXT_BGRA;  // the library sets the fourth byte to 0xFF
  info->scale_num = 1;
  info->scale_denom = 1;
  jpeg_calc_output_dimensions(info);
  while (!SizeAllowed(info->output_width, info->output_height) && info->scale_denom < 8) {
    info->scale_denom *= 2;
    jpeg_calc_output_dimensions(info);
  }
  if (!SizeAllowed(info->output_width, info->output_height)) {
    *refusal = "unsupported size";
    return false;
  }
  out->width = static_cast<int>(info->output_width);
  out->height = static_cast<int>(info->output_height);
  out->pixelFormat = PixelFormat24bppRGB;
  out->argb.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height));
  jpeg_start_decompress(info);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row =
        reinterpret_cast<JSAMPROW>(out->argb.data() + static_cast<size_t>(info->output_scanline) * info->output_width);
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

}  // namespace

// The start of image is all libjpeg asks for: it passes over stray bytes before the next marker.
bool LooksLikeJpeg(std::span<const uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8; }

std::optional<Decoded> DecodeJpeg(std::span<const uint8_t> bytes, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Decoded> {
    if (error != nullptr) *error = "JPEG: " + why;
    return std::nullopt;
  };
  if (bytes.empty()) return fail("no data");
  jpeg_decompress_struct info{};
  ErrorManager manager{};
  info.err = jpeg_std_error(&manager.pub);
  manager.pub.error_exit = Abort;
  manager.pub.emit_message = OnMessage;
  jpeg_create_decompress(&info);
  Decoded out;
  const char* refusal = nullptr;
  const bool ok = Decompress(&info, &manager, bytes, &out, &refusal);
  jpeg_destroy_decompress(&info);
  if (!ok) return fail(refusal != nullptr ? refusal : manager.message);
  return out;
}

}  // namespace imaging::detail
