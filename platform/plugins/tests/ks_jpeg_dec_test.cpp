// The "ksJpegDec.dll" stand-in: layout codes, plane sizes and failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ce/loader.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "platform/tests/test_device.h"
#include "plugins/ks_jpeg_dec.h"

namespace ksjpeg {
namespace {

// Encodes one small picture with the cjpeg tool in several subsamplings and in grey, then decodes
// the files inside a simulated process that loads the module by name and calls it through its
// exports. One handle serves all the pictures in turn, so the reuse of its plane buffers is
// exercised too. The parameter calls, a corrupt file, a missing file and null arguments are
// checked on the same handle. Files and module must be in place before the process runs, and the
// test is skipped where cjpeg cannot be run.
TEST(KsJpegDecTest, PlanesAndLayoutCodePerSubsampling) {
  if (std::system("cjpeg -version > /dev/null 2>&1 < /dev/null") != 0) GTEST_SKIP() << "cjpeg missing";
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  // This host folder is what the simulated process opens as "\pics".
  const std::filesystem::path folder = device.FileSystemRoot() / "pics";
  std::filesystem::create_directories(folder);
  {
    // The enclosing braces close the stream, so the picture is fully written before cjpeg reads
    // it.
    std::ofstream ppm(folder / "in.ppm", std::ios::binary);
    // Both sides are odd, so that halved chroma has to round up.
    ppm << "P6\n9 7\n255\n";
    for (int i = 0; i < 9 * 7; ++i) ppm << static_cast<char>(i * 3) << static_cast<char>(200 - i) << 'x';
  }
  struct Case {
    const char* name;
    const char* options;
    int32_t layout;
    int32_t yStride;  // luma rows are padded to whole chroma samples
    int32_t uStride;
    bool neutral;
  };
  // 4:4:0 halves only the height, so its strides equal those of 4:4:4 and the layout code alone
  // tells them apart.
  const Case cases[] = {{"s444", "-sample 1x1", kChroma444, 9, 9, false},
                        {"s422", "-sample 2x1", kChroma422, 10, 5, false},
                        {"s440", "-sample 1x2", kChroma440, 9, 9, false},
                        {"s420", "-sample 2x2", kChroma420, 10, 5, false},
                        {"grey", "-grayscale", kChroma444, 9, 9, true}};
  for (const Case& c : cases) {
    const std::string cmd = "cjpeg " + std::string(c.options) + " -outfile " + (folder / c.name).string() + ".jpg " +
                            (folder / "in.ppm").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // FF D8 opens a JPEG, so the file reads well and the failure has to come from parsing.
  std::ofstream(folder / "bad.jpg") << "\xFF\xD8garbage";
  ASSERT_TRUE(ce::sim::InstallModule(device, u"\\Windows\\ksJpegDec.dll", KsJpegDecModule()));
  device.NewProcess(u"viewer")->Run([&] {
    const ce::HMODULE module = ce::LoadLibrary(u"ksJpegDec.dll");
    ASSERT_TRUE(module);
    auto init = reinterpret_cast<KsJpegDecInit>(ce::GetProcAddress(module, "ksJPEGDecInit"));
    auto process = reinterpret_cast<KsJpegDecProcess>(ce::GetProcAddress(module, "ksJPEGDecProcess"));
    auto uninit = reinterpret_cast<KsJpegDecUninit>(ce::GetProcAddress(module, "ksJPEGDecUninit"));
    auto set = reinterpret_cast<KsJpegDecSetParameter>(ce::GetProcAddress(module, "ksJPEGDecSetParameter"));
    auto get = reinterpret_cast<KsJpegDecGetParameter>(ce::GetProcAddress(module, "ksJPEGDecGetParameter"));
    ASSERT_TRUE(init && process && uninit && set && get);
    void* handle = nullptr;
    ASSERT_EQ(init(&handle), 0);
    EXPECT_EQ(set(handle, kParamOutputPlanes, 1), 0);
    int32_t value = 0;
    EXPECT_EQ(get(handle, kParamOutputPlanes, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_NE(set(handle, 99, 1), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The name + 4 relies on each case name having exactly four letters.
      const std::u16string path = u"\\pics\\" + std::u16string(c.name, c.name + 4) + u".jpg";
      const KsJpegInput in{path.c_str(), static_cast<int32_t>(path.size() * 2)};
      KsJpegOutput out{};
      KsJpegPictureInfo info{};
      ASSERT_EQ(process(handle, &in, &out, &info), 0);
      EXPECT_EQ(info.width, 9);
      EXPECT_EQ(info.height, 7);
      EXPECT_EQ(out.layout, c.layout);
      EXPECT_EQ(out.yStride, c.yStride);
      EXPECT_EQ(out.uStride, c.uStride);
      EXPECT_EQ(out.vStride, c.uStride);
      if (c.neutral) {
        EXPECT_EQ(out.u[0], 128);
        // The last sample of a 9 x 7 plane, which shows that the grey chroma is full-size.
        EXPECT_EQ(out.v[9 * 7 - 1], 128);
      }
    }
    for (const char16_t* path : {u"\\pics\\bad.jpg", u"\\pics\\missing.jpg"}) {
      const std::u16string p(path);
      const KsJpegInput in{p.c_str(), static_cast<int32_t>(p.size() * 2)};
      KsJpegOutput out{};
      KsJpegPictureInfo info{};
      EXPECT_NE(process(handle, &in, &out, &info), 0);
    }
    EXPECT_NE(process(handle, nullptr, nullptr, nullptr), 0);
    // Must come before FreeLibrary, since the function pointer belongs to the module.
    EXPECT_EQ(uninit(handle), 0);
    ce::FreeLibrary(module);
  });
}

}  // namespace
}  // namespace ksjpeg
