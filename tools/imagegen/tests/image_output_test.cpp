// The generated image: identical on every run, every table readable by xmllint and by our
// XML reader, every picture as the manifest describes it, sounds and binary records exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "tools/imagegen/src/manifest.h"
#include "tools/imagegen/src/picture.h"
#include "tools/imagegen/src/registry_seed.h"
#include "tools/imagegen/tests/image_test_support.h"
#include "xmldom/xmldom.h"

namespace imagegen {
namespace {

using test::ReadAll;
using test::ReadBytes;
using test::Sources;
using test::TempDir;
namespace fs = std::filesystem;

// Builds one image for each of the two profiles and checks the files on disk against the manifest,
// fixed byte layouts and the simulated device. The suite setup builds both images and parses the
// manifest once, and the tests share these through the static pointers. They treat the shared
// images as read-only: a test that has to write makes a TempDir with a tag of its own. File checks
// turn a device path into a host path with HostPathOf and then read raw bytes, while the device
// tests start a ce::sim::Device and look through its own interfaces.
class ImageOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("out");
    for (const char* profile : {kProfileConfigured, kProfileFresh}) {
      // An empty string from BuildImage counts as success. The folder is named after the profile,
      // and Image() relies on that same name to find it again.
      ASSERT_EQ(BuildImage(Sources(), profile, dir_->path() / profile), "");
    }
    std::string error;
    auto m = ParseManifest(ReadAll(Sources().dir / "manifest.txt"), &error);
    ASSERT_TRUE(m) << error;
    // If an assertion above fails, setup returns before this line and manifest_ stays null, which
    // delete in the teardown accepts.
    manifest_ = new Manifest(std::move(*m));
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete manifest_;
  }
  static fs::path Image(const char* profile) { return dir_->path() / profile; }
  static TempDir* dir_;
  static Manifest* manifest_;
};
TempDir* ImageOutput::dir_ = nullptr;
Manifest* ImageOutput::manifest_ = nullptr;

// Compares two builds of one profile, then the two profiles with each other. Equal sizes plus
// finding each path of the first tree in the second prove that both hold the same set of paths.
TEST_F(ImageOutput, TwoRunsGiveTheSameTreeByteForByte) {
  // The tag must differ from "out": the TempDir constructor clears its folder first, so the same
  // tag in the same process would wipe the shared images.
  TempDir again("again");
  ASSERT_EQ(BuildImage(Sources(), kProfileConfigured, again.path()), "");
  const auto first = test::Tree(Image(kProfileConfigured));
  const auto second = test::Tree(again.path());
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [path, bytes] : first) {
    auto it = second.find(path);
    ASSERT_NE(it, second.end()) << path;
    EXPECT_TRUE(it->second == bytes) << path << " differs between runs";
  }
  // The profiles differ only in the registry backup, the seed's calibration and the marker.
  std::set<std::string> differing;
  const auto fresh = test::Tree(Image(kProfileFresh));
  for (const auto& [path, bytes] : first) {
    auto it = fresh.find(path);
    // A path that the fresh image lacks counts as differing too. That is how RegBack.fdf gets into
    // the set, since the fresh profile has no such file.
    if (it == fresh.end() || it->second != bytes) differing.insert(path);
  }
  EXPECT_EQ(differing, (std::set<std::string>{"fs/ShellDisk/Shell/RegBack.fdf", "image.txt", "registry_seed.reg"}));
}

TEST_F(ImageOutput, XmllintAndOurReaderAcceptEveryTable) {
  int tables = 0;
  for (const auto& e : fs::recursive_directory_iterator(Image(kProfileConfigured))) {
    if (!e.is_regular_file() || e.path().extension() != ".xml") continue;
    ++tables;
    // The single quotes keep the shell from splitting a path with spaces. Joining stderr to stdout
    // puts the parser's message into the test output.
    const std::string command = "xmllint --noout '" + e.path().string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << e.path();
    const Bytes bytes = ReadBytes(e.path());
    xmldom::Document doc;
    EXPECT_TRUE(doc.loadBytes(bytes.data(), bytes.size())) << e.path() << ": " << doc.lastError();
  }
  EXPECT_EQ(tables, 7);  // 4 string/image/layout tables, Tvbridge, two dial-up profiles
  // xmllint would also refuse a broken file: the check is not vacuous.
  TempDir bad("bad");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // xmllint opens the file. The String element is left unclosed on purpose.
  std::ofstream(bad.path() / "bad.xml") << "<StringTable><String name=\"a\"></StringTable>";
  EXPECT_NE(std::system(("xmllint --noout '" + (bad.path() / "bad.xml").string() + "' 2>/dev/null").c_str()), 0);
}

// Decodes each PNG or BMP to a Canvas first, so that the size, transparency and key checks further
// down are the same code for both formats.
TEST_F(ImageOutput, EveryPictureHasTheManifestSizeAndMode) {
  int checked = 0;
  for (const Asset& a : manifest_->assets) {
    if (a.kind != "png" && a.kind != "bmp") continue;
    const fs::path file = HostPathOf(Image(kProfileConfigured), a.path);
    std::string error;
    auto spec = ReadPictureSpec(a, &error);
    ASSERT_TRUE(spec) << error;
    const Bytes bytes = ReadBytes(file);
    Canvas pixels;
    if (a.kind == "png") {
      auto png = DecodePng(bytes, &error);
      ASSERT_TRUE(png) << a.path << ": " << error;
      // The alpha channel must be there exactly when the mode is Alpha; a keyed or opaque PNG that
      // carries one fails as well.
      EXPECT_EQ(png->hasAlpha, spec->mode == BackgroundMode::Alpha) << a.path;
      EXPECT_EQ(png->bitDepth, 8) << a.path;
      pixels = std::move(png->canvas);
    } else {
      // 24-bit, bottom-up, rows padded to four bytes.
      ASSERT_GE(bytes.size(), 54u) << a.path;
      // BMP fields are little-endian: width is at offset 18, height at 22 and bits per pixel at
      // 28.
      auto le32 = [&](size_t o) { return bytes[o] | bytes[o + 1] << 8 | bytes[o + 2] << 16 | bytes[o + 3] << 24; };
      EXPECT_EQ(bytes[0], 'B');
      EXPECT_EQ(le32(18), spec->width) << a.path;
      EXPECT_EQ(le32(22), spec->height) << a.path;  // positive: bottom-up
      EXPECT_EQ(bytes[28] | bytes[29] << 8, 24) << a.path;
      // Rounds the row up to a multiple of four. A width of 10 gives 30 bytes of pixels, and (30 +
      // 3) & ~3 is 32, so two padding bytes end each row.
      const size_t stride = (static_cast<size_t>(spec->width) * 3 + 3) & ~size_t{3};
      // 54 is the 14-byte file header plus the 40-byte info header. This must stay an ASSERT,
      // because the loops below index the bytes without further checks.
      ASSERT_EQ(bytes.size(), 54 + stride * static_cast<size_t>(spec->height)) << a.path;
      pixels = Canvas(spec->width, spec->height, Rgba{});
      for (int y = 0; y < spec->height; ++y) {
        for (int x = 0; x < spec->width; ++x) {
          // The last picture row is stored first: with a height of 3, y = 0 is read from stored
          // row 2.
          const size_t o = 54 + static_cast<size_t>(spec->height - 1 - y) * stride + static_cast<size_t>(x) * 3;
          // Pixels are stored blue, green, red, hence the reversed offsets. Alpha is set to 255
          // because 24-bit data has none.
          pixels.Set(x, y, {bytes[o + 2], bytes[o + 1], bytes[o], 255});
        }
      }
    }
    ASSERT_EQ(pixels.Width(), spec->width) << a.path;
    ASSERT_EQ(pixels.Height(), spec->height) << a.path;
    // The comparisons below add 0 or 1 for each pixel. The key count ignores alpha and looks at
    // the three colours alone.
    size_t transparent = 0, keyed = 0;
    for (const Rgba& p : pixels.Pixels()) {
      transparent += p.a < 255;
      keyed += p.r == spec->key.r && p.g == spec->key.g && p.b == spec->key.b;
    }
    if (spec->mode == BackgroundMode::Alpha) {
      EXPECT_GT(transparent, 0u) << a.path << " has no see-through pixel";
    }
    if (spec->mode == BackgroundMode::Key) {
      EXPECT_GT(keyed, 0u) << a.path << " shows no key colour";
      // Hard edges: every pixel next to a key pixel is either the key or fully drawn, never a blend
      // that lies between the key and the drawing (no pixel within 8 of the key per channel).
      for (const Rgba& p : pixels.Pixels()) {
        // With a key of 255,0,255 a pixel of 250,3,251 differs by 5, 3 and 4, so it is near the
        // key without being it and fails.
        const bool nearKey =
            std::abs(p.r - spec->key.r) < 8 && std::abs(p.g - spec->key.g) < 8 && std::abs(p.b - spec->key.b) < 8;
        const bool isKey = p.r == spec->key.r && p.g == spec->key.g && p.b == spec->key.b;
        EXPECT_TRUE(isKey || !nearKey) << a.path << " has a pixel close to its key";
        // Stops at the first offending pixel, so a blended edge gives one failure for the picture
        // and not thousands.
        if (!isKey && nearKey) break;
      }
    }
    // Frame geometry: the gap columns of a strip stay empty.
    for (int f = 1; f < spec->frames && spec->gap > 0 && spec->mode == BackgroundMode::Alpha; ++f) {
      // This is the column just before frame f. With 16-pixel frames and a gap of 1, frame 0 fills
      // columns 0 to 15 and f = 1 gives 17 - 1 = 16.
      const int gapX = f * (spec->frameWidth + spec->gap) - 1;
      for (int y = 0; y < spec->height; ++y) {
        EXPECT_EQ(pixels.At(gapX, y).a, 0) << a.path << " gap column " << gapX;
      }
    }
    ++checked;
  }
  // A lower bound, so that a manifest that parses to few or no pictures cannot pass by skipping
  // the loop.
  EXPECT_GT(checked, 130);
}

// Frequency from the zero crossings of the middle half of a 16-bit mono WAV.
double MeasuredPitch(const Bytes& wav, uint32_t* rate) {
  *rate = wav[24] | wav[25] << 8 | wav[26] << 16 | wav[27] << 24;
  // Assumes a 44-byte header followed directly by two-byte samples; the caller checks that the
  // file is longer than 44 bytes.
  const size_t samples = (wav.size() - 44) / 2;
  // The cast to int16_t brings the sign back, which the crossing test depends on.
  auto at = [&](size_t i) { return static_cast<int16_t>(wav[44 + 2 * i] | wav[45 + 2 * i] << 8); };
  int crossings = 0;
  // Starts one sample into the second quarter because each step also looks at the sample before
  // it.
  for (size_t i = samples / 4 + 1; i < samples * 3 / 4; ++i) crossings += (at(i - 1) < 0) != (at(i) < 0);
  // A wave crosses zero twice per cycle. One second at 22050 Hz leaves a middle half of 0.5 s; a
  // 1000 Hz tone crosses about 1000 times there, which is 500 cycles in 0.5 s, or 1000 Hz.
  return crossings / 2.0 / ((samples / 2.0) / *rate);
}

TEST_F(ImageOutput, SoundsArePcmBeepsOfTheirOwnPitch) {
  std::set<std::string> pitches;
  for (const Asset& a : manifest_->assets) {
    if (a.kind != "wav") continue;
    const Bytes wav = ReadBytes(HostPathOf(Image(kProfileConfigured), a.path));
    ASSERT_GT(wav.size(), 44u) << a.path;
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(wav[20] | wav[21] << 8, 1) << "PCM";
    EXPECT_EQ(wav[22] | wav[23] << 8, 1) << "mono";
    EXPECT_EQ(wav[34] | wav[35] << 8, 16) << "bits";
    uint32_t rate = 0;
    const double pitch = MeasuredPitch(wav, &rate);
    EXPECT_EQ(rate, 22050u);
    // Short sounds hold too few crossings to measure. At 40 ms the middle half lasts 20 ms, where
    // one crossing more or less moves the result by 25 Hz, already 5 percent of a 500 Hz tone.
    if (a.Get("shape") == "beep" && std::stoi(a.Get("ms")) >= 40) {
      const double want = std::stod(a.Get("freq"));
      EXPECT_NEAR(pitch, want, want * 0.05) << a.path;
    }
    // Uniqueness is judged on the manifest's shape and freq joined together, not on the measured
    // pitch, so two shapes may share a frequency.
    EXPECT_TRUE(pitches.insert(a.Get("shape") + a.Get("freq")).second) << a.path << " sounds like another file";
  }
  EXPECT_EQ(pitches.size(), 10u);
}

// Reads the backup as a fixed-size record and compares fields at set offsets, so moving a field in
// the writer means changing the offset here.
TEST_F(ImageOutput, RegistryBackupHoldsTheSeedValues) {
  const fs::path configured = HostPathOf(Image(kProfileConfigured), "\\ShellDisk\\Shell\\RegBack.fdf");
  EXPECT_FALSE(fs::exists(HostPathOf(Image(kProfileFresh), "\\ShellDisk\\Shell\\RegBack.fdf")));
  const Bytes r = ReadBytes(configured);
  ASSERT_EQ(r.size(), kRegBackSize);
  auto le32 = [&](size_t o) {
    // The top byte is made unsigned before the shift, so a value such as 0x99999999 keeps its high
    // bit without passing through a signed int.
    return static_cast<uint32_t>(r[o] | r[o + 1] << 8 | r[o + 2] << 16) | static_cast<uint32_t>(r[o + 3]) << 24;
  };
  const std::string cal = DefaultCalibrationText();
  EXPECT_EQ(le32(200), (cal.size() + 1) * 2);  // UTF-16 with its terminator
  EXPECT_EQ(r[0], cal[0]);
  // The high byte of the first UTF-16 unit, which is zero for an ASCII character.
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(le32(208), 882u);         // FM frequency
  EXPECT_EQ(le32(212), 0x99999999u);  // volume
  EXPECT_EQ(le32(216), 0x10002u);     // key click
  EXPECT_EQ(le32(268), 60u);          // idle on battery
  EXPECT_EQ(le32(496), 24u);          // time style
  EXPECT_EQ(le32(600), 1u);           // automatic daylight saving
  // The time-zone record: bias 0, then "GMT Standard Time" in UTF-16, daylight bias -60 last.
  EXPECT_EQ(r[328], 'G');
  // The record takes 172 bytes from 324, so its last four-byte field is at 492 and ends right
  // before the time style at 496. The -60 is compared as its unsigned 32-bit pattern.
  EXPECT_EQ(le32(324 + 168), static_cast<uint32_t>(-60));
  EXPECT_EQ(GmtMeridianInformation().size(), 172u);
  // Three four-byte biases and two 16-byte SYSTEMTIME values make 12 + 32 = 44.
  EXPECT_EQ(GmtTzi().size(), 44u);
}

// Each line in the device's debug log after start counts as a failure. The registry is then saved
// and searched as text, to see that the values really arrived.
TEST_F(ImageOutput, TheDeviceLoadsTheRegistrySeedWithoutComplaint) {
  for (const char* profile : {kProfileConfigured, kProfileFresh}) {
    TempDir root(std::string("seed-") + profile);
    ce::sim::DeviceOptions options;
    options.root = root.path();
    options.clock = ce::sim::ClockMode::Virtual;
    options.registry_seed = Image(profile) / "registry_seed.reg";
    ce::sim::Device device(options);
    for (const auto& line : device.DebugLog()) {
      ADD_FAILURE() << profile << ": " << line;
    }
    ASSERT_TRUE(device.SaveRegistry());
    const std::string saved = ReadAll(root.path() / "registry.reg");
    EXPECT_NE(saved.find("\"Mute\"=dword:00000000"), std::string::npos) << profile;
    EXPECT_NE(saved.find("TOUCH]"), std::string::npos) << profile;
    // Calibration must be present for the configured profile and absent for the fresh one. The
    // std::string makes this a comparison of text and not of pointers.
    EXPECT_EQ(saved.find("CalibrationData") != std::string::npos, std::string(profile) == kProfileConfigured);
  }
}

TEST_F(ImageOutput, LanguageFilesAreUtf16WithOneLinePerText) {
  const fs::path skin = HostPathOf(Image(kProfileConfigured), "\\ShellDisk\\VideoPlayer\\Skin");
  int files = 0;
  for (const auto& e : fs::directory_iterator(skin)) {
    // rfind with position 0 is a starts-with test. The names skipped here are text files in the
    // same folder that are not language files.
    if (e.path().extension() != ".txt" || e.path().filename().string().rfind("Skin", 0) == 0 ||
        e.path().filename() == "AudioVolume.txt" || e.path().filename() == "RemoteControl.txt") {
      continue;
    }
    ++files;
    const Bytes b = ReadBytes(e.path());
    // Six bytes are the byte order mark plus one CR LF, the least that keeps the reads from the
    // end below inside the buffer and clear of the mark.
    ASSERT_GE(b.size(), 6u);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xFE);
    // Ends with CR LF, and no empty line (CR LF CR LF) stops the reader early.
    EXPECT_EQ(b[b.size() - 4], '\r');
    EXPECT_EQ(b[b.size() - 2], '\n');
    // Starts after the byte order mark and moves one UTF-16 unit at a time. The bound leaves room
    // for the four units, eight bytes, that make up CR LF CR LF.
    for (size_t i = 2; i + 7 < b.size(); i += 2) {
      const bool emptyLine = b[i] == '\r' && b[i + 2] == '\n' && b[i + 4] == '\r' && b[i + 6] == '\n';
      EXPECT_FALSE(emptyLine) << e.path();
      if (emptyLine) break;
    }
  }
  EXPECT_EQ(files, 30);
  EXPECT_TRUE(fs::exists(skin / "Chinese - PRC.txt"));
}

TEST_F(ImageOutput, AutorunHeaderCarriesBothChecksums) {
  const Bytes h = ReadBytes(HostPathOf(Image(kProfileConfigured), "\\SDMMC\\AUTORUN.INF"));
  ASSERT_EQ(h.size(), 300u);
  EXPECT_EQ(h[0], 1);
  // Building the string from a pointer stops at the first zero byte, so this also needs the path
  // in the header to be terminated.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[1])), "\\SDMMC\\Deployer.exe");
  // CRC-16/MODBUS check value of "123456789" is 0x4B37: the same routine signs the header.
  auto crc = [](const uint8_t* d, size_t n) {
    uint16_t c = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
      c ^= d[i];
      // The reflected form of the CRC: bits leave at the low end, and 0xA001 is applied when the
      // bit shifted out was 1.
      for (int b = 0; b < 8; ++b)
        c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
    }
    return c;
  };
  EXPECT_EQ(crc(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x4B37);
  // The header's sum covers bytes 0 to 297 and so includes the program's sum at 296. A writer has
  // to store the program's sum first.
  EXPECT_EQ(h[298] | h[299] << 8, crc(h.data(), 298));
  const Bytes program = ReadBytes(HostPathOf(Image(kProfileConfigured), "\\SDMMC\\Deployer.exe"));
  // At most the first 512 bytes of the program are summed, or the whole of it when it is shorter.
  EXPECT_EQ(h[296] | h[297] << 8, crc(program.data(), std::min<size_t>(program.size(), 512)));
}

// The device's own file layer finds the image's files the way the programs spell them.
TEST_F(ImageOutput, TheDeviceReadsTheImageAsTheProgramsNameIt) {
  TempDir root("device");
  // The fs folder alone is copied into a root of its own, so whatever the device writes stays out
  // of the shared image.
  fs::copy(Image(kProfileConfigured) / "fs", root.path() / "fs", fs::copy_options::recursive);
  ce::sim::DeviceOptions options;
  options.root = root.path();
  options.clock = ce::sim::ClockMode::Virtual;
  ce::sim::Device device(options);
  device.NewProcess(u"check")->Run([] {
    // The spellings differ in case on purpose: shelldisk and RESOURCES must reach the same files
    // as ShellDisk and resources.
    for (const char16_t* table :
         {u"\\ShellDisk\\Shell\\StringTable.xml", u"\\ShellDisk\\Shell\\resources\\ImageTable.xml",
          u"\\shelldisk\\shell\\RESOURCES\\LayoutTable.xml", u"\\ShellDisk\\Shell\\resources\\StringTable2.xml",
          u"\\ShellDisk\\Shell\\DunInfo1.xml"}) {
      xmldom::Document doc;
      EXPECT_TRUE(doc.load(table)) << doc.lastError();
    }
    // The first path also has a doubled backslash, which the device has to accept as a single
    // separator.
    for (const char16_t* file :
         {u"\\ShellDisk\\Shell\\\\ZOVORad\\480X272\\480X272BackGround.png", u"\\ShellDisk\\Shell\\Click_08.wav",
          u"\\ShellDisk\\Shell\\click_08.wav", u"\\ShellDisk\\Shell\\ZOVORad\\480x272\\480X272BTN_Explorer.png",
          u"\\ShellDisk\\VideoPlayer\\Skin\\Chinese - PRC.txt"}) {
      const ce::HANDLE h = ce::CreateFile(file, ce::GENERIC_READ, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
      EXPECT_NE(h, ce::INVALID_HANDLE_VALUE);
      if (h != ce::INVALID_HANDLE_VALUE) ce::CloseHandle(h);
    }
    // OPEN_EXISTING does not create a file, so a name that is not there must fail. Without this, a
    // device that opened anything would pass the loop above.
    EXPECT_EQ(
        ce::CreateFile(u"\\ShellDisk\\Shell\\NoSuch.wav", ce::GENERIC_READ, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr),
        ce::INVALID_HANDLE_VALUE);
  });
}

}  // namespace
}  // namespace imagegen
