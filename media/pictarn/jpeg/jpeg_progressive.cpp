// Progressive decoding (T.81 G.1.2): every scan into whole-picture coefficient arrays at Start,
// then one MCU row at a time dequantized and transformed for output.
#include <cstring>

#include "media/pictarn/jpeg/jpeg_decoder.h"
#include "media/pictarn/jpeg/jpeg_idct.h"
#include "media/pictarn/jpeg/jpeg_zigzag.h"

namespace pictarn {
namespace {

constexpr int kSos = 0xDA;
constexpr int kEoi = 0xD9;
// Larger point transforms do not fit the 16-bit coefficients.
constexpr int kMaxPointTransform = 13;
// Real files have about ten scans; a file of endless scan headers would walk the whole
// picture once per header.
constexpr int kMaxScans = 1000;

}  // namespace

// Allocates one coefficient array per component, then reads scans until the end marker. The arrays
// must start at zero, because scans write only the coefficients they code and refinement tells new
// coefficients from known ones by testing for zero.
void CJpegDecoder::DecodeProgressive() {
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    const size_t blocks = static_cast<size_t>(c.blocksWide) * static_cast<size_t>(c.blocksHigh);
    c.coefficients = static_cast<int16_t*>(pool_.Allocate(blocks * 64 * sizeof(int16_t)));
  }
  for (int scans = 1;; ++scans) {
    const int code = ReadMarkers();
    // Tested before the scan limit, so 1000 scans followed by the end marker still decode.
    if (code == kEoi) return;
    if (code != kSos) RaiseJpegFault(kJpegUnexpectedMarker);
    if (scans > kMaxScans) RaiseJpegFault(kJpegProgressiveParameters);
    ReadScanHeader();
    const Scan& s = scan_;
    // Either a DC scan, with ss and se both 0, or an AC scan of a single component. Keeping se
    // below 64 also bounds the index into the zigzag table.
    const bool valid = s.se >= s.ss && s.se < 64 && ((s.ss > 0 && s.count == 1) || (s.ss == 0 && s.se == 0)) &&
                       s.al <= kMaxPointTransform;
    if (!valid) RaiseJpegFault(kJpegProgressiveParameters);
    // A refinement scan adds exactly one bit of precision: ah 2 must come with al 1.
    if (s.ah != 0 && s.ah != s.al + 1) RaiseJpegFault(kJpegSuccessiveApproximation);
    StartScan();
    DecodeProgressiveScan();
    // Leftover bits must not leak into the next scan, and the marker stop has to be cleared before
    // entropy bits can flow again.
    input_.DropBits();
  }
}

void CJpegDecoder::DecodeProgressiveScan() {
  // Runs before each MCU, so a due restart is handled before any of that MCU's bits are read.
  auto restart = [this] {
    if (restartInterval_ > 0) {
      if (RestartDue()) ProcessRestart();
      --mcusToRestart_;
    }
  };
  // A scan of one component is not interleaved: its MCU is a single block, so the restart interval
  // counts blocks here.
  if (scan_.count == 1) {
    Component& c = components_[scan_.component[0]];
    for (int32_t row = 0; row < c.ownBlocksHigh; ++row) {
      for (int32_t column = 0; column < c.ownBlocksWide; ++column) {
        restart();
        DecodeProgressiveBlock(c, row, column);
      }
    }
    return;
  }
  for (int32_t mcuRow = 0; mcuRow < mcuRows_; ++mcuRow) {
    for (int32_t mcu = 0; mcu < mcusPerRow_; ++mcu) {
      restart();
      for (int i = 0; i < scan_.count; ++i) {
        Component& c = components_[scan_.component[i]];
        for (int by = 0; by < c.v; ++by) {
          for (int bx = 0; bx < c.h; ++bx) DecodeProgressiveBlock(c, mcuRow * c.v + by, mcu * c.h + bx);
        }
      }
    }
  }
}

void CJpegDecoder::DecodeProgressiveBlock(Component& c, int32_t blockRow, int32_t blockColumn) {
  if (blockRow < 0 || blockRow >= c.blocksHigh || blockColumn < 0 || blockColumn >= c.blocksWide) {
    RaiseJpegFault(kJpegBlockRange);
  }
  // With 10 blocks per row, row 2 and column 3 is block 23, which starts at coefficient 1472.
  int16_t* block = c.coefficients + (static_cast<size_t>(blockRow) * c.blocksWide + blockColumn) * 64;
  if (scan_.ss == 0) {
    if (scan_.ah == 0) {
      DecodeDcFirst(c, block);
    } else {
      DecodeDcRefine(block);
    }
  } else if (scan_.ah == 0) {
    DecodeAcFirst(c, block);
  } else {
    DecodeAcRefine(c, block);
  }
}

// The predictor stays unshifted, and only the stored value is scaled by al. With predictor 5, size
// 2 and bits 01 the difference is -2, the predictor becomes 3, and al 1 stores 6.
void CJpegDecoder::DecodeDcFirst(Component& c, int16_t* block) {
  const int size = DecodeHuffman(input_, *huffman_[c.dcSlot]);
  if (size > 15) RaiseJpegFault(kJpegCorruptData);
  c.predictor = Wrap16(c.predictor + ReceiveExtend(input_, size));
  block[0] = Wrap16(int64_t{c.predictor} * (int64_t{1} << scan_.al));
}

// Takes one raw bit per block without a Huffman code.
void CJpegDecoder::DecodeDcRefine(int16_t* block) {
  if (input_.GetBit() != 0) block[0] = Wrap16(block[0] | (1 << scan_.al));
}

void CJpegDecoder::DecodeAcFirst(Component& c, int16_t* block) {
  // An earlier block announced that this band is empty here, so no bits are read.
  if (endOfBandRun_ > 0) {
    --endOfBandRun_;
    return;
  }
  const JpegHuffmanTable& table = *huffman_[c.acSlot];
  for (int k = scan_.ss; k <= scan_.se; ++k) {
    const int rs = DecodeHuffman(input_, table);
    const int run = rs >> 4;
    const int bits = rs & 15;
    if (bits != 0) {
      k += run;
      if (k > 63) RaiseJpegFault(kJpegCorruptData);
      block[kZigZagToNatural[k]] = Wrap16(int64_t{ReceiveExtend(input_, bits)} * (int64_t{1} << scan_.al));
    } else if (run == 15) {
      // The loop's own increment adds the sixteenth zero.
      k += 15;
    } else {
      // Counts the blocks after this one: run 3 with extra bits 101 gives 7 + 5 = 12.
      endOfBandRun_ = (1 << run) - 1;
      if (run != 0) endOfBandRun_ += static_cast<int32_t>(input_.GetBits(run));
      return;
    }
  }
}

void CJpegDecoder::DecodeAcRefine(Component& c, int16_t* block) {
  const int32_t plus = 1 << scan_.al;
  const int32_t minus = -plus;
  auto refine = [&](int16_t& coefficient) {
    // The correction bit must be read first, even if the coefficient then stays as it is, to keep
    // the stream in step. The change moves away from zero: -4 with plus 2 becomes -6.
    if (input_.GetBit() != 0 && (coefficient & plus) == 0) {
      coefficient = Wrap16(coefficient + (coefficient >= 0 ? plus : minus));
    }
  };
  int k = scan_.ss;
  if (endOfBandRun_ == 0) {
    const JpegHuffmanTable& table = *huffman_[c.acSlot];
    for (; k <= scan_.se; ++k) {
      const int rs = DecodeHuffman(input_, table);
      int run = rs >> 4;
      const int bits = rs & 15;
      int32_t value = 0;
      if (bits != 0) {
        if (bits != 1) RaiseJpegFault(kJpegCorruptData);
        // The sign precedes the correction bits of the skipped coefficients, so it is read now and
        // the value stored after the skip.
        value = input_.GetBit() != 0 ? plus : minus;
      } else if (run != 15) {
        // Unlike in DecodeAcFirst, the count includes this block, whose remaining coefficients are
        // refined below: run 3 with extra bits 101 gives 13.
        endOfBandRun_ = 1 << run;
        if (run != 0) endOfBandRun_ += static_cast<int32_t>(input_.GetBits(run));
        break;
      }
      // Skip `run` zero coefficients, refining the non-zero ones met on the way.
      for (; k <= scan_.se; ++k) {
        int16_t& coefficient = block[kZigZagToNatural[k]];
        if (coefficient != 0) {
          refine(coefficient);
        } else if (--run < 0) {
          break;
        }
      }
      if (value != 0) {
        if (k > scan_.se) RaiseJpegFault(kJpegCorruptData);
        block[kZigZagToNatural[k]] = Wrap16(value);
      }
    }
  }
  if (endOfBandRun_ > 0) {
    // Known coefficients inside an end-of-band run still have a correction bit each.
    for (; k <= scan_.se; ++k) {
      int16_t& coefficient = block[kZigZagToNatural[k]];
      if (coefficient != 0) refine(coefficient);
    }
    --endOfBandRun_;
  }
}

// Transforms the blocks of MCU row mcuRowsDone_ into the component planes, which hold one MCU row
// at a time.
void CJpegDecoder::AssembleProgressiveRow() {
  alignas(8) int16_t block[64];
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    // Stays zero when the table is not defined, which turns the component's samples into 128.
    uint16_t natural[64] = {};
    if (c.quantTable < 4 && quantDefined_[c.quantTable]) {
      for (int k = 0; k < 64; ++k) natural[kZigZagToNatural[k]] = quant_[c.quantTable][k];
    }
    for (int by = 0; by < c.v; ++by) {
      const int32_t blockRow = mcuRowsDone_ * c.v + by;
      const int16_t* source = c.coefficients + static_cast<size_t>(blockRow) * c.blocksWide * 64;
      for (int32_t column = 0; column < c.blocksWide; ++column, source += 64) {
        for (int n = 0; n < 64; ++n) block[n] = Wrap16(int64_t{source[n]} * natural[n]);
        InverseDct8x8(block, c.plane + by * 8 * c.planeStride + column * 8, c.planeStride);
      }
    }
  }
}

}  // namespace pictarn
