// Decoding a 2048 x 1536 photo (4:2:0): our decoder, baseline and progressive, against
// libjpeg-turbo with the same settings (integer DCT, no fancy upsampling).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>

#include "media/pictarn/jpeg/jpeg_decoder.h"

namespace {

std::vector<uint8_t> LargePicture() {
  std::ifstream in(NAV_SOURCE_DIR "/media/pictarn/tests/fixtures/b420_2048x1536.jpg", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same coefficients rewritten as a progressive file (libjpeg's standard scan script).
std::vector<uint8_t> MakeProgressive(const std::vector<uint8_t>& baseline) {
  jpeg_decompress_struct in{};
  jpeg_compress_struct out{};
  jpeg_error_mgr inErrors{};
  jpeg_error_mgr outErrors{};
  // The standard error manager ends the process on a fatal libjpeg error, so no return codes are
  // checked below. It has to be installed before the create calls, which may already report
  // through it.
  in.err = jpeg_std_error(&inErrors);
  out.err = jpeg_std_error(&outErrors);
  jpeg_create_decompress(&in);
  jpeg_create_compress(&out);
  jpeg_mem_src(&in, baseline.data(), static_cast<unsigned long>(baseline.size()));
  jpeg_read_header(&in, TRUE);
  // The coefficient arrays belong to the decompressor, and jpeg_write_coefficients only takes note
  // of them; the data is encoded in jpeg_finish_compress. That is why the compressor is finished
  // first, while the input object still holds the arrays.
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&out, &buffer, &size);
  // This sets the component count and resets the other parameters to their defaults, scan script
  // included, so jpeg_simple_progression has to come after it.
  jpeg_copy_critical_parameters(&in, &out);
  jpeg_simple_progression(&out);
  jpeg_write_coefficients(&out, coefficients);
  jpeg_finish_compress(&out);
  jpeg_finish_decompress(&in);
  // The library allocated this buffer with malloc and leaves it to the caller. Destroying the
  // compressor does not release it, hence the copy here and the free below.
  std::vector<uint8_t> result(buffer, buffer + size);
  jpeg_destroy_compress(&out);
  jpeg_destroy_decompress(&in);
  free(buffer);
  return result;
}

void DecodeOurs(benchmark::State& state, const std::vector<uint8_t>& data) {
  for (auto _ : state) {
    // Stream and decoder are built anew for each pass, so the timing includes opening and header
    // parsing, as the libjpeg loop does with its create and read_header calls.
    pictarn::CJpegMemoryStream stream(data.data(), data.size());
    pictarn::CJpegDecoder decoder;
    decoder.Open(&stream);
    decoder.Start();
    const uint8_t* row = nullptr;
    int32_t length = 0;
    // Adding up the first byte of each row makes the result depend on the decoded output, so the
    // work can't be optimised away.
    uint32_t check = 0;
    while (decoder.ReadRow(&row, &length) == 0) check += row[0];
    benchmark::DoNotOptimize(check);
  }
  // Items are pixels, 3,145,728 per pass, which makes the items per second comparable between all
  // three benchmarks.
  state.SetItemsProcessed(state.iterations() * 2048 * 1536);
}

void BM_OurDecoderBaseline(benchmark::State& state) {
  const std::vector<uint8_t> data = LargePicture();
  DecodeOurs(state, data);
}
BENCHMARK(BM_OurDecoderBaseline)->Unit(benchmark::kMillisecond);

void BM_OurDecoderProgressive(benchmark::State& state) {
  const std::vector<uint8_t> data = MakeProgressive(LargePicture());
  DecodeOurs(state, data);
}
BENCHMARK(BM_OurDecoderProgressive)->Unit(benchmark::kMillisecond);

void BM_LibjpegBaseline(benchmark::State& state) {
  const std::vector<uint8_t> data = LargePicture();
  std::vector<uint8_t> row(2048 * 3);
  for (auto _ : state) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // Both settings go between jpeg_read_header, which fills in defaults, and
    // jpeg_start_decompress, which chooses the decoding routines from them.
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    JSAMPROW rows[1] = {row.data()};
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(row[0]);
  }
  state.SetItemsProcessed(state.iterations() * 2048 * 1536);
}
BENCHMARK(BM_LibjpegBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
