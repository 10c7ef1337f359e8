// The codec wrappers against a recording decoder plug-in: what reaches the decoder at
// set-up, at Start and per sample.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ce/loader.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "media/miniframe/codec/codec_wrapper.h"
#include "platform/tests/test_device.h"
#include "plugins/ks_reader.h"

namespace miniframe {
namespace {

// What the recording plug-in saw.
struct Calls {
  // Kept in order of arrival and never overwritten, so a parameter sent twice appears twice and
  // Parameter() returns the first one.
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> parameters;
  std::vector<std::vector<uint8_t>> inputs;
  bool realFrames = false;  // inputs are RealVideo frame records: record {segments, data...}
};
// The spies are plain functions reached through exported pointers, so they find the record here
// and not through the handle. The fixture points it at its own calls_ and clears it again, which
// allows one live fixture at a time.
Calls* gCalls = nullptr;
// One zeroed 64 x 64 plane stands for Y, U and V alike; the chroma planes use less of it. It is
// static, so pointers handed out by SpyProcess stay valid after the call.
uint8_t gPlane[64 * 64];

int32_t SpyInit(void** handle) {
  *handle = gCalls;
  return 0;
}
int32_t SpyInitMode(void** handle, int32_t) { return SpyInit(handle); }
// Copies the input, reports all of it as consumed and answers with a 64 x 64 picture on every
// call. The number of pictures a test counts therefore follows the number of pieces the wrapper
// cut its sample into.
int32_t SpyProcess(void*, ksvdec::VideoInput* in, ksvdec::VideoPlanes* planes, ksvdec::VideoInfo* info) {
  // Here the data is a RealVideoFrame whose payload sits behind a pointer. The struct and its
  // payload are flattened into one vector, the segment count in the first byte, because the
  // pointer may not outlive the call.
  if (gCalls->realFrames) {
    ksvdec::RealVideoFrame frame;
    std::memcpy(&frame, in->data, sizeof frame);
    std::vector<uint8_t> seen{static_cast<uint8_t>(frame.segmentCount)};
    seen.insert(seen.end(), frame.data, frame.data + frame.dataLength);
    gCalls->inputs.push_back(seen);
  } else {
    gCalls->inputs.emplace_back(in->data, in->data + in->length);
  }
  // DecodeAll loops while the wrapper has input, so a decoder that left bytes unused here would
  // change how often it is called.
  in->used = in->length;
  *planes = ksvdec::VideoPlanes{gPlane, gPlane, gPlane, 64, 32, 32};
  *info = ksvdec::VideoInfo{64, 64, 0, 3};
  return 0;
}
int32_t SpyUninit(void*) { return 0; }
// The value is copied at once, so a test can look at it after the wrapper has released or reused
// its buffer.
int32_t SpySet(void*, int32_t id, const void* value, int32_t size) {
  const auto* b = static_cast<const uint8_t*>(value);
  gCalls->parameters.emplace_back(id, std::vector<uint8_t>(b, b + size));
  return 0;
}
// Refuses every id, so a wrapper that asks for a value has to manage without it.
int32_t SpyGet(void*, int32_t, void*, int32_t) { return -1; }

// Exports are named prefix plus function, as in ksH264DecInit. withMode chooses the Init that
// takes an extra integer; the cast to FARPROC hides the signature from the compiler, so a wrong
// choice here would not be caught at build time.
ce::sim::ModuleSpec SpyModule(const std::string& file, const std::string& prefix, bool withMode) {
  return ce::sim::ModuleSpec{file,
                             nullptr,
                             {{prefix + "Init", withMode ? reinterpret_cast<ce::FARPROC>(&SpyInitMode)
                                                         : reinterpret_cast<ce::FARPROC>(&SpyInit)},
                              {prefix + "Process", reinterpret_cast<ce::FARPROC>(&SpyProcess)},
                              {prefix + "Uninit", reinterpret_cast<ce::FARPROC>(&SpyUninit)},
                              {prefix + "SetParameter", reinterpret_cast<ce::FARPROC>(&SpySet)},
                              {prefix + "GetParameter", reinterpret_cast<ce::FARPROC>(&SpyGet)}}};
}

class CodecWrapperTest : public ::testing::Test {
 protected:
  CodecWrapperTest() : device_(ce::test::Options(dir_)) {
    // Tests reset the record by assigning a new Calls to calls_, which keeps its address, so this
    // pointer holds for the whole test.
    gCalls = &calls_;
    ce::sim::InstallModule(device_, u"\\Windows\\ksMPEG2Dec.dll", SpyModule("ksMPEG2Dec.dll", "ksMPEG2Dec", true));
    ce::sim::InstallModule(device_, u"\\Windows\\ksH264Dec.dll", SpyModule("ksH264Dec.dll", "ksH264Dec", false));
    ce::sim::InstallModule(device_, u"\\Windows\\ksRealVideoDec.dll",
                           SpyModule("ksRealVideoDec.dll", "ksRealVideoDec", false));
    process_ = device_.NewProcess(u"Kinolet.exe");
  }
  ~CodecWrapperTest() override { gCalls = nullptr; }

  // Runs the wrapper's set-up in the device: Open, SetInputType, Start.
  bool Start(CCodecWrapper& codec, const MediaType& type) {
    bool ok = false;
    // The steps run in this order and stop at the first failure, so false does not tell which one
    // refused. Any non-negative HRESULT from SetInputType counts as success.
    process_->Run([&] { ok = codec.Open() && codec.SetInputType(type) >= 0 && codec.Start(); });
    return ok;
  }
  // Needs a codec that Start() has already set up. It takes output type 0, feeds one sample,
  // decodes until the input is used up, and closes the codec, so each call needs a freshly created
  // wrapper.
  int DecodeAll(CCodecWrapper& codec, const std::vector<uint8_t>& sample) {
    int pictures = 0;
    process_->Run([&] {
      OwnedMediaType out;
      codec.GetMediaType(0, &out);
      codec.SetOutputType(out.Get());
      codec.SetInput(sample.data(), static_cast<int32_t>(sample.size()), true, 0, 10000);
      while (codec.HasInput()) {
        PlaneRecord record{};
        // Set again on every pass because Decode writes to it. A pass counts as a picture only
        // when the size comes back as a whole PlaneRecord.
        int32_t size = sizeof record;
        // Leaves the loop when Decode reports failure, which could otherwise repeat without end
        // while input remains.
        if (codec.Decode(&record, &size, nullptr, nullptr, nullptr) == 0) break;
        if (size == static_cast<int32_t>(sizeof record)) ++pictures;
      }
      codec.Close();
    });
    return pictures;
  }
  // An id that was never sent gives an empty vector, the same as one sent with no bytes; the tests
  // tell the two apart by expecting a definite size or content.
  std::vector<uint8_t> Parameter(int32_t id) const {
    for (const auto& [pid, bytes] : calls_.parameters) {
      if (pid == id) return bytes;
    }
    return {};
  }

  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
  Calls calls_;
};

TEST_F(CodecWrapperTest, Mpeg2SequenceHeaderLengthFromItsQuantiserFlags) {
  struct Case {
    size_t length;
    uint8_t byte11;
    uint8_t byte75;
    size_t sent;
  };
  // The plain header is 12 bytes, and bit 0x02 of byte 11 announces a 64-byte intra matrix: 12 +
  // 64 = 76. The matrix starts in the last bit of byte 11, so the flag for the second matrix moves
  // to bit 0x01 of byte 75; when set it adds 64 more, 140. In the fourth case byte 75 is 0, so 76
  // of the 140 bytes are sent although bit 0x01 of byte 11 is set.
  const Case cases[] = {
      {12, 0x00, 0, 12}, {76, 0x02 | 0x01, 0, 76}, {140, 0x02, 0x01, 140}, {140, 0x03, 0x00, 76}, {20, 0x02, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes, byte 11 " << int(c.byte11));
    // Without the reset, Parameter() would keep finding the header of the first case.
    calls_ = Calls{};
    std::vector<uint8_t> header(c.length, 0x10);
    header[11] = c.byte11;
    if (c.length > 75) header[75] = c.byte75;
    auto codec = CreateCodecWrapper(ksreader::kCodecMpeg2, 64, 64, header.data(), static_cast<int32_t>(header.size()));
    ASSERT_NE(codec, nullptr);
    OwnedMediaType type = VideoInfoType(wmvdmo::FourCCGuid(0x3247504D), 64, 64, 3, 12, 0, 0, nullptr, 0);
    ASSERT_TRUE(Start(*codec, type.Get()));
    EXPECT_EQ(Parameter(ksvdec::kParamHeader).size(), c.sent);
    EXPECT_EQ(Parameter(ksvdec::kParamMpeg2Mode).size(), 4u);
    // Each sample goes with a picture start code prefix after it.
    EXPECT_EQ(DecodeAll(*codec, std::vector<uint8_t>(20, 7)), 1);
    ASSERT_FALSE(calls_.inputs.empty());
    const std::vector<uint8_t>& last = calls_.inputs.back();
    // 20 sample bytes plus the 4 appended ones. The code 0, 0, 1, 0 opens a picture in MPEG-2, so
    // the decoder can see where the previous one ends.
    ASSERT_EQ(last.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(last.end() - 4, last.end()), (std::vector<uint8_t>{0, 0, 1, 0}));
  }
}

TEST_F(CodecWrapperTest, Avc1SamplesSplitIntoUnitsByLengthPrefix) {
  // avcC-style header: SPS (profile 66) and PPS with 16-bit lengths.
  const std::vector<uint8_t> header = {0, 4, 0x67, 66, 0, 30, 0, 2, 0x68, 0xCE};
  // The header holds two length-prefixed sets: 0, 4 before the four SPS bytes and 0, 2 before the
  // two PPS bytes. The 66 and 30 passed here repeat bytes 1 and 3 of the SPS.
  OwnedMediaType type = Mpeg2VideoType(wmvdmo::FourCCGuid(ksreader::FourCC("AVC1")), 64, 64, ksreader::FourCC("AVC1"),
                                       1000, header.data(), static_cast<uint32_t>(header.size()), 66, 30, 4);
  auto codec = CreateCodecWrapper(ksreader::kCodecH264, 64, 64, header.data(), static_cast<int32_t>(header.size()));
  ASSERT_TRUE(Start(*codec, type.Get()));
  EXPECT_EQ(Parameter(ksvdec::kParamH264Sps), (std::vector<uint8_t>{0x67, 66, 0, 30}));
  EXPECT_EQ(Parameter(ksvdec::kParamH264Pps), (std::vector<uint8_t>{0x68, 0xCE}));
  // Sample lengths are 4 bytes, big-endian: 3 bytes from offset 4, then 6 bytes from offset 11.
  // The two zeros left at the end are too short for another length and yield no unit.
  const std::vector<uint8_t> sample = {0, 0, 0, 3, 6, 1, 2, 0, 0, 0, 6, 0x65, 9, 9, 9, 9, 9, 0, 0};
  EXPECT_EQ(DecodeAll(*codec, sample), 2);
  ASSERT_EQ(calls_.inputs.size(), 2u);
  EXPECT_EQ(calls_.inputs[0], (std::vector<uint8_t>{6, 1, 2}));
  EXPECT_EQ(calls_.inputs[1], (std::vector<uint8_t>{0x65, 9, 9, 9, 9, 9}));

  // A unit longer than what is left drops the rest.
  calls_.inputs.clear();
  auto again = CreateCodecWrapper(ksreader::kCodecH264, 64, 64, header.data(), static_cast<int32_t>(header.size()));
  ASSERT_TRUE(Start(*again, type.Get()));
  // The first unit of 2 bytes still reaches the decoder. The second claims 90 bytes where 4
  // remain, so neither it nor a shortened piece of it is passed on.
  EXPECT_EQ(DecodeAll(*again, {0, 0, 0, 2, 6, 1, 0, 0, 0, 90, 0x65, 1, 2, 3}), 1);
  EXPECT_EQ(calls_.inputs.size(), 1u);
}

TEST_F(CodecWrapperTest, MainProfileAvc1IsRefusedAtStart) {
  const std::vector<uint8_t> header = {0, 4, 0x67, 77, 0, 30, 0, 2, 0x68, 0xCE};
  OwnedMediaType type = Mpeg2VideoType(wmvdmo::FourCCGuid(ksreader::FourCC("AVC1")), 64, 64, ksreader::FourCC("AVC1"),
                                       1000, header.data(), static_cast<uint32_t>(header.size()), 77, 30, 4);
  auto codec = CreateCodecWrapper(ksreader::kCodecH264, 64, 64, header.data(), static_cast<int32_t>(header.size()));
  // Profile 77 stands both in the SPS and in the media type, so this case does not show which of
  // them the wrapper reads.
  EXPECT_FALSE(Start(*codec, type.Get()));
  // DecodeAll, which normally closes the codec, is not used after a refused start, so the test
  // closes it in the device process itself.
  process_->Run([&] { codec->Close(); });
}

// A Real header that begins with its own length (and is not 26 bytes) is handed over as a
// record: a pointer to the fields, the 26 bytes of fields little-endian, the extra length, a
// pointer to the extra bytes, the extra bytes.
TEST_F(CodecWrapperTest, RealVideoHeaderRewrittenLittleEndian) {
  std::vector<uint8_t> header(30);
  // Each byte holds its own index, so a swapped field shows directly which source bytes it came
  // from. The first four are then replaced by the big-endian length 30, which must match the
  // header size.
  for (size_t i = 0; i < header.size(); ++i) header[i] = static_cast<uint8_t>(i);
  header[0] = 0, header[1] = 0, header[2] = 0, header[3] = 30;
  auto codec = CreateCodecWrapper(ksreader::kCodecRealVideo, 64, 64, header.data(), 30);
  OwnedMediaType type = VideoInfoType(wmvdmo::FourCCGuid(0x30325652), 64, 64, 3, 12, 0, 0, nullptr, 0);
  ASSERT_TRUE(Start(*codec, type.Get()));
  const std::vector<uint8_t> sent = Parameter(ksvdec::kParamHeader);
  constexpr size_t p = sizeof(void*);
  // The record has no padding: with 8-byte pointers it is 8 + 26 + 4 + 8 + 4 = 50 bytes. The last
  // 4 are the header's bytes beyond the 26 bytes of fields. The two pointers are addresses and are
  // not compared.
  ASSERT_EQ(sent.size(), p + 26 + 4 + p + 4);
  const uint8_t* fields = sent.data() + p;
  EXPECT_EQ(std::vector<uint8_t>(fields, fields + 4), (std::vector<uint8_t>{30, 0, 0, 0}));
  // Bytes 4 to 7 are swapped as one 32-bit field, whereas bytes 12 and 13 below form a 16-bit
  // field; the swap width follows the field.
  EXPECT_EQ(std::vector<uint8_t>(fields + 4, fields + 8), (std::vector<uint8_t>{7, 6, 5, 4}));
  EXPECT_EQ(std::vector<uint8_t>(fields + 12, fields + 14), (std::vector<uint8_t>{13, 12}));
  EXPECT_EQ(std::vector<uint8_t>(fields + 22, fields + 26), (std::vector<uint8_t>{25, 24, 23, 22}));
  uint32_t extra = 0;
  // The length lies 26 bytes after the fields begin, which is no aligned address for a 32-bit
  // read, hence the copy.
  std::memcpy(&extra, fields + 26, 4);
  EXPECT_EQ(extra, 4u);
  EXPECT_EQ(std::vector<uint8_t>(sent.end() - 4, sent.end()), (std::vector<uint8_t>{26, 27, 28, 29}));
  // A sample: count byte n, 8 (n + 1) bytes of segment table, then the data.
  calls_.realFrames = true;
  // n is 1, so the table takes 8 * 2 = 16 bytes and the data starts at offset 17 with 0xAA. The
  // decoder is given n + 1 = 2 segments and the 5 data bytes.
  std::vector<uint8_t> sample = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  EXPECT_EQ(DecodeAll(*codec, sample), 1);
  ASSERT_EQ(calls_.inputs.size(), 1u);
  EXPECT_EQ(calls_.inputs[0], (std::vector<uint8_t>{2, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}));
}

TEST(Mpeg4StartTest, OnlyKeyPicturesAndHeadersStartDecoding) {
  auto codec = CreateCodecWrapper(ksreader::kCodecMpeg4, 64, 64, nullptr, 0);
  ASSERT_NE(codec, nullptr);
  struct Case {
    std::vector<uint8_t> bytes;
    bool starts;
  };
  // After the VOP code 0xB6 the top two bits of the next byte give the coding type: 0x10 has 00,
  // an I-VOP, and 0x50 has 01, a P-VOP. The last row would be an I-VOP but has 7 bytes, and the
  // length is decisive.
  const Case cases[] = {
      {{0, 0, 1, 0xB0, 1, 0, 0, 0}, true},              // visual object sequence
      {{0, 0, 1, 0xB3, 1, 0, 0, 0}, true},              // group of VOPs
      {{0, 0, 1, 0x20, 1, 0, 0, 0}, true},              // video object layer
      {{0, 0, 1, 0xB6, 0x10, 0, 0, 0}, true},           // I-VOP
      {{0, 0, 1, 0xB6, 0x50, 0, 0, 0}, false},          // P-VOP
      {{0, 0, 1, 0x00, 0, 0, 1, 0x20}, true},           // object, then the layer at byte 4
      {{0x00, 0x00, 0x00, 0x12, 0, 0, 1, 0x20}, true},  // a length field, then the layer at byte 4
      {{0x00, 0x00, 0x00, 0x12, 0, 0, 1, 0xB6}, false},
      {{0, 0, 1, 0xB6, 0x10, 0, 0}, false},  // under 8 bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codec->CanStartWith(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.starts);
  }
}

// A wrapper holding a decoded 4x2 picture, as a decoder leaves it.
class HeldPicture : public CCodecWrapper {
 public:
  // The record points into this very object, so a copied HeldPicture would still refer to the
  // arrays of the original.
  HeldPicture() : CCodecWrapper(4, 2, nullptr, 0) { current_ = PlaneRecord{y_, u_, v_, 4, 2, 2, 0}; }

 private:
  const uint8_t y_[8] = {10, 11, 12, 13, 20, 21, 22, 23};
  const uint8_t u_[2] = {100, 101};
  const uint8_t v_[2] = {200, 201};
};

TEST(PackedOutputTest, TwoPixelsInFourBytesInEachSubtypesOrder) {
  struct Case {
    uint32_t fourCC;
    std::vector<uint8_t> bytes;
  };
  // Every chroma sample serves a 2 x 2 block, so U 100 and V 200 appear in both rows. In the first
  // group UYVY gives U Y V Y, YUY2 gives Y U Y V, and YVYU gives Y V Y U.
  const Case cases[] = {
      {kFourCCUyvy, {100, 10, 200, 11, 101, 12, 201, 13, 100, 20, 200, 21, 101, 22, 201, 23}},
      {kFourCCYuy2, {10, 100, 11, 200, 12, 101, 13, 201, 20, 100, 21, 200, 22, 101, 23, 201}},
      {kFourCCYvyu, {10, 200, 11, 100, 12, 201, 13, 101, 20, 200, 21, 100, 22, 201, 23, 101}},
  };
  for (const Case& c : cases) {
    HeldPicture codec;
    MediaType type{};
    type.subtype = wmvdmo::FourCCGuid(c.fourCC);
    codec.SetOutputType(type);
    std::vector<uint8_t> out(16, 0xEE);
    EXPECT_EQ(codec.CopyOutput(out.data(), static_cast<int32_t>(out.size())), 16);
    EXPECT_EQ(out, c.bytes);
    // 4 x 2 pixels at 2 bytes each need 16 bytes; with 15 the answer is 0 and not a partial count.
    EXPECT_EQ(codec.CopyOutput(out.data(), 15), 0) << "a buffer short of two rows";
  }
}

TEST(CodecTableTest, UnknownCodecIdHasNoWrapper) {
  EXPECT_EQ(CreateCodecWrapper(3, 64, 64, nullptr, 0), nullptr);
  EXPECT_EQ(CreateCodecWrapper(4096, 64, 64, nullptr, 0), nullptr);
  auto codec = CreateCodecWrapper(ksreader::kCodecH263, 64, 64, nullptr, 0);
  OwnedMediaType type;
  EXPECT_EQ(codec->GetMediaType(-1, &type), ce::E_INVALIDARG);
  // Index 4 lies one past the last type. The code is positive, so a caller that only tests for a
  // non-negative HRESULT would take it for success; the test below therefore compares with S_OK.
  EXPECT_EQ(codec->GetMediaType(4, &type), static_cast<ce::HRESULT>(0x00040103));
  ASSERT_EQ(codec->GetMediaType(3, &type), ce::S_OK);
  EXPECT_TRUE(type.type.subtype == wmvdmo::kSubtypeRgb565);
}

}  // namespace
}  // namespace miniframe
