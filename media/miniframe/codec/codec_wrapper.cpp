/*
 * Turns compressed video samples into pictures: the base class keeps the input window, the chosen
 * types and the current planes, and CPluginCodec fills those planes from a decoder plug-in. The
 * expected order is Open, the types, SetInput, then Decode while HasInput holds. Decode runs the
 * plug-in, TakePicture records size and planes in current_, and Deliver hands out that record or a
 * copy made by CopyOutput. Both the input and the planes are borrowed pointers, not copies.
 */
#include "media/miniframe/codec/codec_wrapper.h"

#include <cstddef>
#include <cstring>

#include "ce/kernel.h"
#include "ce/loader.h"
#include "media/miniframe/plugin_loader.h"

namespace miniframe {

namespace {
// Not negative, so a test for hr < 0 does not notice the end of the list; a caller has to compare
// with S_OK.
constexpr ce::HRESULT kNoMoreItems = static_cast<ce::HRESULT>(0x00040103);
}  // namespace

// ---- CCodecWrapper ----------------------------------------------------------------------

CCodecWrapper::CCodecWrapper(int32_t width, int32_t height, const uint8_t* header, int32_t headerLength)
    : width_(width), height_(height), createdWidth_(width), createdHeight_(height) {
  if (header != nullptr && headerLength > 0) header_.assign(header, header + headerLength);
}

CCodecWrapper::~CCodecWrapper() = default;

// Stores the pointer without copying, so the bytes must stay valid until the sample is used up. A
// null pointer or a length of 0 or less counts as no input.
void CCodecWrapper::SetInput(const uint8_t* data, int32_t length, bool key, int64_t start, int64_t stop) {
  input_ = data;
  remaining_ = data != nullptr && length > 0 ? length : 0;
  key_ = key;
  start_ = start;
  stop_ = stop;
}

int32_t CCodecWrapper::Decode(void*, int32_t*, bool*, int64_t*, int64_t*) { return 0; }

void CCodecWrapper::Close() {
  input_ = nullptr;
  remaining_ = 0;
  current_ = PlaneRecord{};
}

// Unlike Close, this keeps current_, so the record of the last picture survives a flush.
void CCodecWrapper::Flush() {
  input_ = nullptr;
  remaining_ = 0;
}

ce::HRESULT CCodecWrapper::GetMediaType(int32_t index, OwnedMediaType* type) {
  if (index < 0) return ce::E_INVALIDARG;
  if (index > 3) return kNoMoreItems;
  if (type == nullptr) return ce::E_POINTER;
  // Whole frames per second from 100 ns units: 400000 gives 25, while 333667 gives 29 because the
  // division drops the fraction.
  const int64_t fps = frameDuration_ > 0 ? 10000000 / frameDuration_ : 25;
  // RGB565 is given a negative height, which in a bitmap header stands for rows stored top-down.
  if (index == 3) {
    *type = VideoInfoType(wmvdmo::kSubtypeRgb565, width_, -height_, 1, 16, 3, frameDuration_, nullptr, 0);
  } else {
    const uint32_t fourCC = index == 0 ? kFourCCWyuv : index == 1 ? kFourCCIyuv : kFourCCYv12;
    *type = VideoInfoType(wmvdmo::FourCCGuid(fourCC), width_, height_, 3, 12, fourCC, frameDuration_, nullptr, 0);
  }
  // The image size lies 20 bytes into the bitmap header. With 115200 bytes and 25 frames per
  // second the bit rate becomes 115200 * 8 * 25 = 23040000.
  const uint32_t imageBytes = ReadLe32(type->format.data() + kBitmapHeaderInVideoInfo + 20);
  WriteLe32(type->format.data() + 32, static_cast<uint32_t>(imageBytes * 8 * fps));  // bit rate
  type->type.fixedSizeSamples = 1;
  type->type.sampleSize = imageBytes;
  return ce::S_OK;
}

ce::HRESULT CCodecWrapper::SetInputType(const MediaType& type) {
  const int64_t duration = FrameTimeOf(type);
  frameDuration_ = duration > 0 ? duration : kDefaultFrameDuration;
  inputFourCC_ = type.subtype.data1;
  // The flags word takes bytes 128 to 131 of the format block, hence the minimum of 132; other
  // input types get 0.
  inputFlags_ = type.formattype == wmvdmo::kFormatMpeg2Video && type.format != nullptr && type.formatSize >= 132
                    ? ReadLe32(type.format + 128)
                    : 0;
  return ce::S_OK;
}

ce::HRESULT CCodecWrapper::SetOutputType(const MediaType& type) {
  // RGB565 is matched by the whole GUID and leaves the FourCC at 0, so CopyOutput has to test the
  // flag before it compares FourCC codes.
  outputRgb565_ = type.subtype == wmvdmo::kSubtypeRgb565;
  outputFourCC_ = outputRgb565_ ? 0 : type.subtype.data1;
  return ce::S_OK;
}

int32_t CCodecWrapper::CopyOutput(uint8_t* buffer, int32_t size) {
  if (buffer == nullptr || current_.y == nullptr || width_ <= 0 || height_ <= 0) return 0;
  if (outputRgb565_) {
    // Two bytes for each pixel without row padding: 320 x 240 needs 153600 bytes.
    if (size < width_ * height_ * 2) return 0;
    if (!converter_.IsOpen()) {
      if (converter_.Open(true) != 1 || converter_.Configure(ksccrr::kTypeYuv420, width_, height_, width_, height_,
                                                             ksccrr::kTypeRgb565, width_, height_, 0) != 1) {
        return 0;
      }
    }
    const ksccrr::InputPlanes in{current_.y,       current_.u,       current_.v,    current_.yStride,
                                 current_.uStride, current_.vStride, current_.flags};
    ksccrr::OutputPicture out{buffer, 2 * width_};
    return converter_.Process(in, out) == 1 ? width_ * height_ * 2 : 0;
  }
  if (outputFourCC_ == kFourCCUyvy || outputFourCC_ == kFourCCYuy2 || outputFourCC_ == kFourCCYvyu) {
    return CopyPacked(buffer, size);
  }
  if (outputFourCC_ != kFourCCIyuv && outputFourCC_ != kFourCCYv12) return 0;
  // The stride is derived from the buffer size, as planar 4:2:0 takes one and a half bytes per
  // pixel. For 320 x 240 and 115200 bytes it is 230400 / 720 = 320; a larger buffer gives a wider
  // stride with padded rows, and one too small for the width is refused below.
  const int32_t stride = 2 * size / (3 * height_);
  if (stride < width_) return 0;
  const int32_t cw = width_ / 2;
  const int32_t ch = height_ / 2;
  uint8_t* at = buffer;
  for (int32_t r = 0; r < height_; ++r, at += stride)
    std::memcpy(at, current_.y + static_cast<std::ptrdiff_t>(r) * current_.yStride, static_cast<size_t>(width_));
  const bool iyuv = outputFourCC_ == kFourCCIyuv;
  // IYUV stores U before V and YV12 stores V before U, so the pointers and their strides must be
  // swapped together.
  const uint8_t* planes[2] = {iyuv ? current_.u : current_.v, iyuv ? current_.v : current_.u};
  const int32_t strides[2] = {iyuv ? current_.uStride : current_.vStride, iyuv ? current_.vStride : current_.uStride};
  for (int p = 0; p < 2; ++p) {
    for (int32_t r = 0; r < ch; ++r, at += stride / 2) {
      std::memcpy(at, planes[p] + static_cast<std::ptrdiff_t>(r) * strides[p], static_cast<size_t>(cw));
    }
  }
  // Counts full strides, so row padding is part of the returned length.
  return static_cast<int32_t>(at - buffer);
}

// Two pixels in four bytes, each chroma row serving two picture rows: U Y V Y (UYVY),
// Y U Y V (YUY2) or Y V Y U (YVYU).
int32_t CCodecWrapper::CopyPacked(uint8_t* buffer, int32_t size) {
  if (height_ <= 0 || width_ <= 0 || current_.y == nullptr || current_.u == nullptr || current_.v == nullptr) return 0;
  // Here too the buffer size sets the stride: 153600 bytes over 240 rows give 640, just enough for
  // 160 pairs of four bytes.
  const int32_t stride = size / height_;
  // An odd width loses its last pixel, because one chroma pair covers two pixels.
  const int32_t pairs = width_ / 2;
  if (stride < 4 * pairs) return 0;
  // Byte positions of Y0, U, Y1 and V within each four bytes.
  int y0 = 0, u = 1, y1 = 2, v = 3;  // YUY2
  if (outputFourCC_ == kFourCCUyvy) {
    u = 0, y0 = 1, v = 2, y1 = 3;
  } else if (outputFourCC_ == kFourCCYvyu) {
    y0 = 0, v = 1, y1 = 2, u = 3;
  }
  uint8_t* row = buffer;
  for (int32_t r = 0; r < height_; ++r, row += stride) {
    const uint8_t* ys = current_.y + static_cast<std::ptrdiff_t>(r) * current_.yStride;
    const uint8_t* us = current_.u + static_cast<std::ptrdiff_t>(r / 2) * current_.uStride;
    const uint8_t* vs = current_.v + static_cast<std::ptrdiff_t>(r / 2) * current_.vStride;
    for (int32_t i = 0; i < pairs; ++i) {
      uint8_t* at = row + 4 * i;
      at[y0] = ys[2 * i];
      at[y1] = ys[2 * i + 1];
      at[u] = us[i];
      at[v] = vs[i];
    }
  }
  return stride * height_;
}

// ---- CPluginCodec -----------------------------------------------------------------------

CPluginCodec::CPluginCodec(std::u16string pluginName, std::string entryPrefix, int32_t width, int32_t height,
                           const uint8_t* header, int32_t headerLength)
    : CCodecWrapper(width, height, header, headerLength),
      pluginName_(std::move(pluginName)),
      prefix_(std::move(entryPrefix)) {}

// A virtual call from a destructor reaches no override in a derived class; the qualified name
// makes plain which Close runs.
CPluginCodec::~CPluginCodec() { CPluginCodec::Close(); }

int32_t CPluginCodec::CallInit(ce::FARPROC init) { return reinterpret_cast<ksvdec::InitProc>(init)(&decoder_); }

// Loads the plug-in, binds its entries by prefix, creates the decoder and then runs SetUp. A
// failure after loading goes through Close, so the module is not kept and Open can be tried again.
bool CPluginCodec::Open() {
  if (decoder_ != nullptr) return true;
  if (module_) ce::FreeLibrary(module_);
  module_ = LoadPlugin(PluginSearch::kReaderOrCodec, pluginName_);
  if (!module_) return false;
  const ce::FARPROC init = ce::GetProcAddress(module_, (prefix_ + "Init").c_str());
  process_ = reinterpret_cast<ksvdec::ProcessProc>(ce::GetProcAddress(module_, (prefix_ + "Process").c_str()));
  uninit_ = reinterpret_cast<ksvdec::UninitProc>(ce::GetProcAddress(module_, (prefix_ + "Uninit").c_str()));
  setParameter_ =
      reinterpret_cast<ksvdec::SetParameterProc>(ce::GetProcAddress(module_, (prefix_ + "SetParameter").c_str()));
  getParameter_ =
      reinterpret_cast<ksvdec::GetParameterProc>(ce::GetProcAddress(module_, (prefix_ + "GetParameter").c_str()));
  if (init == nullptr || process_ == nullptr || uninit_ == nullptr || setParameter_ == nullptr ||
      getParameter_ == nullptr) {
    Close();
    return false;
  }
  decoder_ = nullptr;
  if (CallInit(init) != 0 || decoder_ == nullptr) {
    // Cleared before Close, so that uninit_ is not called on a decoder whose Init failed.
    decoder_ = nullptr;
    Close();
    return false;
  }
  if (!SetUp()) {
    Close();
    return false;
  }
  return true;
}

void CPluginCodec::Close() {
  // Uninit must run before FreeLibrary, since its code lies in the module.
  if (decoder_ != nullptr && uninit_ != nullptr) uninit_(decoder_);
  decoder_ = nullptr;
  if (module_) ce::FreeLibrary(module_);
  module_ = nullptr;
  process_ = nullptr;
  uninit_ = nullptr;
  setParameter_ = nullptr;
  getParameter_ = nullptr;
  CCodecWrapper::Close();
}

void CPluginCodec::Flush() {
  CCodecWrapper::Flush();
  // With no decoder open, SetInt returns -1 and nothing is sent.
  if (FlushParameter() != 0) SetInt(FlushParameter(), 1);
}

int32_t CPluginCodec::SetInt(int32_t id, int32_t value) { return SetBytes(id, &value, 4); }

int32_t CPluginCodec::SetBytes(int32_t id, const void* data, int32_t length) {
  if (decoder_ == nullptr) return -1;
  return setParameter_(decoder_, id, data, length);
}

int32_t CPluginCodec::GetBytes(int32_t id, void* data, int32_t length) {
  if (decoder_ == nullptr) return -1;
  return getParameter_(decoder_, id, data, length);
}

int32_t CPluginCodec::RunProcess(const uint8_t* data, int32_t length, int32_t* used, ksvdec::VideoPlanes* planes,
                                 ksvdec::VideoInfo* info) {
  ksvdec::VideoInput in{data, length, 0};
  const int32_t r = process_(decoder_, &in, planes, info);
  *used = in.used;
  return r;
}

bool CPluginCodec::TakePicture(const ksvdec::VideoPlanes& planes, const ksvdec::VideoInfo& info) {
  if (info.width <= 0 || info.height <= 0) return false;
  // The size reported by the plug-in replaces the created one, so Width and Height follow the
  // stream.
  width_ = info.width;
  height_ = info.height;
  int32_t flags = 0;
  if (FlagsParameter() != 0) GetBytes(FlagsParameter(), &flags, 4);
  current_ = PlaneRecord{planes.y, planes.u, planes.v, planes.yStride, planes.uStride, planes.vStride, flags};
  return true;
}

bool CPluginCodec::Deliver(void* out, int32_t* size, bool* key, int64_t* start, int64_t* stop, int32_t frameType) {
  if (key != nullptr) *key = frameType == ksvdec::kFrameIntra;
  if (start != nullptr) *start = start_;
  if (stop != nullptr) *stop = stop_;
  // One sample can yield several pictures. Each later one is stamped one frame further on: with a
  // start of 0 and the default duration, 0, 400000, 800000.
  start_ += frameDuration_;
  stop_ += frameDuration_;
  if (outputFourCC_ == kFourCCWyuv) {
    if (out != nullptr) std::memcpy(out, &current_, sizeof current_);
    *size = static_cast<int32_t>(sizeof current_);
    return true;
  }
  *size = CopyOutput(static_cast<uint8_t*>(out), *size);
  return true;
}

// Runs the plug-in once per call and may leave input for the next call. On entry *size is the
// capacity of out, on return the bytes delivered; it is zeroed early so that each exit without a
// picture reports 0.
int32_t CPluginCodec::Decode(void* out, int32_t* size, bool* key, int64_t* start, int64_t* stop) {
  if (size == nullptr) return 0;
  const int32_t capacity = *size;
  *size = 0;
  if (decoder_ == nullptr || remaining_ <= 0) return 0;
  ksvdec::VideoPlanes planes{};
  ksvdec::VideoInfo info{};
  int32_t used = 0;
  if (RunProcess(input_, remaining_, &used, &planes, &info) != 0) {
    ce::Sleep(5);
    // Drops the rest of the sample, so the bytes that failed are not decoded again.
    remaining_ = 0;
    return ErrorResult();
  }
  // Holds the reported count between 0 and remaining_, so input_ cannot move past the end of the
  // sample.
  used = used < 0 ? 0 : used > remaining_ ? remaining_ : used;
  input_ += used;
  remaining_ -= used;
  // A decoder that consumed nothing would keep HasInput true for ever, so the sample ends here. A
  // tail below the minimum ends it as well: with a minimum of 4, three bytes left are dropped.
  if (used == 0 || remaining_ < MinimumRemainder()) remaining_ = 0;
  lastFrameType_ = info.frameType;
  if (planes.y == nullptr || info.frameType == ksvdec::kFrameNone) return 1;
  if (!TakePicture(planes, info)) return 1;
  *size = capacity;
  // Deliver reads the capacity from *size and overwrites it with the length, which is why it was
  // restored just before.
  Deliver(out, size, key, start, stop, info.frameType);
  return 1;
}

}  // namespace miniframe
