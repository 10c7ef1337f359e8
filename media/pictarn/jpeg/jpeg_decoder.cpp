// The decoder's life, output geometry, sequential decoding and row output.
#include "media/pictarn/jpeg/jpeg_decoder.h"

#include <cstring>
#include <stdexcept>

#include "media/pictarn/jpeg/jpeg_colour.h"
#include "media/pictarn/jpeg/jpeg_idct.h"
#include "media/pictarn/jpeg/jpeg_zigzag.h"

namespace pictarn {
namespace {

constexpr int kSos = 0xDA;
constexpr int32_t kMaxBlocksPerMcuRow = 6144;

int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

}  // namespace

CJpegDecoder::CJpegDecoder(size_t poolLimit) : pool_(poolLimit) {}

CJpegDecoder::~CJpegDecoder() { pool_.FreeAll(); }

// Never returns. The stored code makes later Start and ReadRow calls return -1 until Open resets
// it. The tables, coefficients, planes and row buffer live in the pool, so their pointers are
// cleared along with it.
void CJpegDecoder::Fail(JpegErrorCode code) {
  error_ = code;
  pool_.FreeAll();
  std::memset(huffman_, 0, sizeof huffman_);
  for (Component& c : components_) {
    c.coefficients = nullptr;
    c.plane = nullptr;
  }
  rowBuffer_ = nullptr;
  throw std::runtime_error(kJpegDecodeFailed);
}

// Lets one decoder open another picture after success or failure: tables, the Adobe flag and the
// restart interval of the previous stream must not leak into the next.
void CJpegDecoder::ResetState() {
  pool_.FreeAll();
  error_ = kJpegOk;
  opened_ = started_ = false;
  width_ = height_ = componentCount_ = 0;
  progressive_ = false;
  adobeTransform_ = -1;
  for (Component& c : components_) c = Component{};
  std::memset(quant_, 0, sizeof quant_);
  std::memset(quantDefined_, 0, sizeof quantDefined_);
  std::memset(huffman_, 0, sizeof huffman_);
  scan_ = Scan{};
  restartInterval_ = mcusToRestart_ = 0;
  expectedRestart_ = 0;
  endOfBandRun_ = 0;
  mcuRowsDone_ = rowsLeft_ = rowsBuffered_ = rowInMcu_ = 0;
  bytesPerPixel_ = rowLength_ = 0;
  rowBuffer_ = nullptr;
}

void CJpegDecoder::Open(CJpegStream* stream) {
  ResetState();
  input_.Reset(stream);
  try {
    ReadStartOfImage();
    // Tables that precede the frame are stored on the way; ReadFrame then refuses a marker that is
    // not a supported frame, such as a scan or end of image.
    ReadFrame(ReadMarkers());
  } catch (const JpegFault& fault) {
    Fail(fault.code);
  }
  opened_ = true;
}

int CJpegDecoder::Start() {
  if (error_ != kJpegOk || !opened_) return -1;
  if (started_) return 0;
  try {
    SetUpOutput();
    // A progressive picture spreads each block over several scans, so no row is final until they
    // are read; a sequential one decodes an MCU row at a time in ReadRow.
    if (progressive_) {
      DecodeProgressive();
    } else {
      StartSequential();
    }
  } catch (const JpegFault& fault) {
    Fail(fault.code);
  }
  started_ = true;
  return 0;
}

int CJpegDecoder::ReadRow(const uint8_t** row, int32_t* length) {
  if (error_ != kJpegOk || !started_) return -1;
  if (rowsLeft_ == 0) return 1;
  try {
    if (rowsBuffered_ == 0) {
      if (progressive_) {
        AssembleProgressiveRow();
      } else {
        DecodeSequentialRow();
      }
      ++mcuRowsDone_;
      // The last MCU row may be partly padding: with height 20 and MCUs 16 high, 16 rows are
      // delivered and then 4.
      rowsBuffered_ = rowsLeft_ < mcuHeight_ ? rowsLeft_ : mcuHeight_;
      rowInMcu_ = 0;
    }
  } catch (const JpegFault& fault) {
    Fail(fault.code);
  }
  ConvertRow(rowInMcu_, rowBuffer_);
  ++rowInMcu_;
  --rowsBuffered_;
  --rowsLeft_;
  *row = rowBuffer_;
  *length = rowLength_;
  return 0;
}

// Output types: 0 grey; colour with Y sampled 1x1 (1), 2x1 (2), 1x2 (3), 2x2 (4) and chroma 1x1.
void CJpegDecoder::SetUpOutput() {
  if (componentCount_ == 1) {
    outputType_ = 0;
    // The blocks of a single component come in plain raster order whatever its sampling factors
    // say, so an MCU is one block here.
    components_[0].h = components_[0].v = 1;
    bytesPerPixel_ = 1;
  } else if (componentCount_ == 3) {
    const Component& y = components_[0];
    // ConvertRow finds chroma by halving luma positions at most, so chroma must be 1x1 and luma no
    // more than 2x2.
    for (int i = 1; i < 3; ++i) {
      if (components_[i].h != 1 || components_[i].v != 1) RaiseJpegFault(kJpegSampling);
    }
    if (y.h < 1 || y.h > 2 || y.v < 1 || y.v > 2) RaiseJpegFault(kJpegSampling);
    outputType_ = y.h == 1 ? (y.v == 1 ? 1 : 3) : (y.v == 1 ? 2 : 4);
    bytesPerPixel_ = 4;
  } else {
    RaiseJpegFault(kJpegComponentCount);
  }
  const int hMax = components_[0].h;
  const int vMax = components_[0].v;
  mcuWidth_ = 8 * hMax;
  mcuHeight_ = 8 * vMax;
  mcusPerRow_ = CeilDiv(width_, mcuWidth_);
  mcuRows_ = CeilDiv(height_, mcuHeight_);
  int32_t blocksPerMcu = 0;
  for (int i = 0; i < componentCount_; ++i) blocksPerMcu += components_[i].h * components_[i].v;
  if (mcusPerRow_ * blocksPerMcu > kMaxBlocksPerMcuRow) RaiseJpegFault(kJpegBlockRange);
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    c.blocksWide = c.h * mcusPerRow_;
    c.blocksHigh = c.v * mcuRows_;
    // The MCU grid is padded while these counts are not: width 20 with 2x1 luma gives two MCUs and
    // 4 luma blocks across, of which 3 hold samples.
    c.ownBlocksWide = CeilDiv(CeilDiv(width_ * c.h, hMax), 8);
    c.ownBlocksHigh = CeilDiv(CeilDiv(height_ * c.v, vMax), 8);
    c.planeStride = c.blocksWide * 8;
    c.plane = static_cast<uint8_t*>(pool_.Allocate(static_cast<size_t>(c.planeStride) * 8 * c.v));
  }
  rowLength_ = width_ * bytesPerPixel_;
  // The buffer is rounded up to 16 pixels, so width 20 reserves 32, while rowLength_ reports the
  // exact bytes.
  rowBuffer_ = static_cast<uint8_t*>(pool_.Allocate(static_cast<size_t>((width_ + 15) & ~15) * bytesPerPixel_));
  rowsLeft_ = height_;
}

// Only the first scan is read, and it must hold every component.
void CJpegDecoder::StartSequential() {
  if (ReadMarkers() != kSos) RaiseJpegFault(kJpegUnexpectedMarker);
  ReadScanHeader();
  if (scan_.count != componentCount_) RaiseJpegFault(kJpegScanHeader);
  StartScan();
}

void CJpegDecoder::DecodeSequentialRow() {
  alignas(8) int16_t block[64];
  for (int32_t mcu = 0; mcu < mcusPerRow_; ++mcu) {
    if (restartInterval_ > 0) {
      // Testing before an MCU rather than after it means no marker is demanded behind the last
      // one. With an interval of 4, markers are read before MCUs 4, 8 and so on, counting from 0.
      if (RestartDue()) ProcessRestart();
      --mcusToRestart_;
    }
    for (int i = 0; i < scan_.count; ++i) {
      // Blocks follow the order of the scan header, which may differ from the frame's.
      Component& c = components_[scan_.component[i]];
      for (int by = 0; by < c.v; ++by) {
        for (int bx = 0; bx < c.h; ++bx) {
          DecodeSequentialBlock(c, block);
          // Each block row is 8 lines down and each block 8 samples across: MCU 3 with h 2 and bx
          // 1 starts at sample 56.
          uint8_t* out = c.plane + by * 8 * c.planeStride + (mcu * c.h + bx) * 8;
          InverseDct8x8(block, out, c.planeStride);
        }
      }
    }
  }
}

// One block, dequantized into natural order (T.81 F.2.2).
void CJpegDecoder::DecodeSequentialBlock(Component& c, int16_t* block) {
  std::memset(block, 0, 64 * sizeof(int16_t));
  const uint16_t* q = quant_[c.quantTable];
  const int size = DecodeHuffman(input_, *huffman_[c.dcSlot]);
  if (size > 15) RaiseJpegFault(kJpegCorruptData);
  // DC values are coded as differences from the previous block of the same component, so blocks
  // must be decoded strictly in order.
  c.predictor = Wrap16(c.predictor + ReceiveExtend(input_, size));
  block[0] = Wrap16(int64_t{c.predictor} * q[0]);
  const JpegHuffmanTable& ac = *huffman_[c.acSlot];
  for (int k = 1; k < 64;) {
    const int rs = DecodeHuffman(input_, ac);
    const int run = rs >> 4;
    const int bits = rs & 15;
    if (bits != 0) {
      // The high four bits count zeros to skip and the low four give the value's size: 0x23 at k =
      // 1 skips two and stores a 3-bit value at 3.
      k += run;
      if (k > 63) RaiseJpegFault(kJpegCorruptData);
      // The quantizer is indexed by k because it is kept in zig-zag order, while the block is in
      // natural order for the inverse DCT.
      block[kZigZagToNatural[k]] = Wrap16(int64_t{ReceiveExtend(input_, bits)} * q[k]);
      ++k;
    } else if (run == 15) {
      // Sixteen zeros must fit in the block: from k = 48 they end exactly at 64, and from 49 they
      // would overrun it.
      if (k > 48) RaiseJpegFault(kJpegCorruptData);
      k += 16;
    } else {
      // A zero size with a run below 15 ends the block; the remaining coefficients keep the zeros
      // set at the start.
      break;
    }
  }
}

void CJpegDecoder::ConvertRow(int32_t rowInMcu, uint8_t* out) const {
  const Component& y = components_[0];
  const uint8_t* luma = y.plane + rowInMcu * y.planeStride;
  if (outputType_ == 0) {
    std::memcpy(out, luma, static_cast<size_t>(width_));
    return;
  }
  // With v = 2 two luma rows share a chroma row: rows 14 and 15 both use row 7.
  const int32_t chromaRow = rowInMcu / y.v;
  const uint8_t* cb = components_[1].plane + chromaRow * components_[1].planeStride;
  const uint8_t* cr = components_[2].plane + chromaRow * components_[2].planeStride;
  if (adobeTransform_ == 0) {
    // Coded as R, G, B: no colour conversion.
    const int shift = y.h == 1 ? 0 : 1;
    for (int32_t x = 0; x < width_; ++x, out += 4) {
      out[0] = luma[x];
      out[1] = cb[x >> shift];
      out[2] = cr[x >> shift];
      out[3] = 0;
    }
    return;
  }
  if (y.h == 1) {
    for (int32_t x = 0; x < width_; ++x, out += 4) YccToRgb(luma[x], cb[x], cr[x], out);
  } else {
    // Each chroma sample is repeated for two pixels, without interpolation.
    for (int32_t x = 0; x < width_; ++x, out += 4) YccToRgb(luma[x], cb[x >> 1], cr[x >> 1], out);
  }
}

}  // namespace pictarn
