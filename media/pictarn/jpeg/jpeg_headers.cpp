// Marker parsing of the decoder: start of image, tables, frame and scan headers, restarts.
#include <cstring>

#include "media/pictarn/jpeg/jpeg_decoder.h"

namespace pictarn {
namespace {

constexpr int kSoi = 0xD8;
constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;
constexpr int kDht = 0xC4;
constexpr int kDqt = 0xDB;
constexpr int kDri = 0xDD;
constexpr int kDac = 0xCC;
constexpr int kJpg = 0xC8;
constexpr int kTem = 0x01;
constexpr int kRst0 = 0xD0;
constexpr int kRst7 = 0xD7;
constexpr int kSof0 = 0xC0;
constexpr int kSof1 = 0xC1;
constexpr int kSof2 = 0xC2;
constexpr int kSof9 = 0xC9;
constexpr int kSofLast = 0xCF;
constexpr int kApp14 = 0xEE;
// Bytes searched for the start of image after the first two.
constexpr int kStartSearch = 511;
// Bytes searched for a restart marker.
constexpr int kRestartSearch = 1536;

}  // namespace

// Accepts 0xFF 0xD8 at once when it opens the stream; otherwise slides a two-byte window over a
// bounded stretch of leading bytes, so endless junk ends in an error.
void CJpegDecoder::ReadStartOfImage() {
  const uint8_t first = input_.ReadByte();
  uint8_t previous = input_.ReadByte();
  if (first == 0xFF && previous == kSoi) return;
  for (int i = 0; i < kStartSearch; ++i) {
    const uint8_t current = input_.ReadByte();
    if (previous == 0xFF && current == kSoi) {
      const uint8_t next = input_.ReadByte();
      // Past the start, the pair counts only if another marker follows, which filters out chance
      // matches in the junk. That 0xFF is pushed back because NextMarker has to see it.
      if (next == 0xFF) {
        input_.PushBack(next);
        return;
      }
      previous = next;
      continue;
    }
    previous = current;
  }
  RaiseJpegFault(kJpegNoStartOfImage);
}

// 0xFF, fill bytes, a non-zero code. Bytes before the 0xFF are passed over.
int CJpegDecoder::NextMarker() {
  for (;;) {
    uint8_t byte = input_.ReadByte();
    while (byte != 0xFF) byte = input_.ReadByte();
    // A marker may be padded with extra 0xFF bytes: FF FF C4 yields C4.
    do {
      byte = input_.ReadByte();
    } while (byte == 0xFF);
    // 0xFF 0x00 is a stuffed data byte, not a marker, so the search goes on.
    if (byte != 0) return byte;
  }
}

// Reads tables up to the next frame, scan, start or end of image and returns its code.
int CJpegDecoder::ReadMarkers() {
  for (;;) {
    const int code = NextMarker();
    if (code == kDht) {
      ReadHuffmanTables();
    } else if (code == kDqt) {
      ReadQuantTables();
    } else if (code == kDri) {
      ReadRestartInterval();
    } else if (code == kApp14) {
      ReadAdobeSegment();
    } else if (code == kTem || code == kJpg || (code >= kRst0 && code <= kRst7)) {
      RaiseJpegFault(kJpegUnexpectedMarker);
    } else if (code == kDac) {
      RaiseJpegFault(kJpegArithmetic);
    } else if ((code >= kSof0 && code <= kSofLast) || code == kSoi || code == kEoi || code == kSos) {
      // The DHT, JPG and DAC codes lie inside the frame range 0xC0 to 0xCF, so the branches above
      // must take them first.
      return code;
    } else {
      SkipSegment();
    }
  }
}

// "Adobe", version, two flag words and the colour transform: 0 means the three components
// are R, G and B as they stand.
void CJpegDecoder::ReadAdobeSegment() {
  static constexpr uint8_t kAdobe[5] = {'A', 'd', 'o', 'b', 'e'};
  const uint16_t length = input_.ReadWord();
  if (length < 2) RaiseJpegFault(kJpegSegmentLength);
  uint32_t left = length - 2u;
  // The name, version, flags and transform need 5 + 6 + 1 = 12 bytes; a shorter segment cannot be
  // this one and is skipped whole.
  if (left < 12) {
    input_.Skip(left);
    return;
  }
  bool adobe = true;
  // The read stands left of && so that all five bytes are consumed even after a mismatch; swapped,
  // the skip below would start at the wrong byte.
  for (uint8_t expected : kAdobe) adobe = input_.ReadByte() == expected && adobe;
  input_.Skip(6);
  const uint8_t transform = input_.ReadByte();
  left -= 12;
  if (adobe) adobeTransform_ = transform;
  input_.Skip(left);
}

void CJpegDecoder::SkipSegment() {
  const uint16_t length = input_.ReadWord();
  // The length counts its own two bytes; a smaller value would wrap the subtraction into a huge
  // skip.
  if (length < 2) RaiseJpegFault(kJpegSegmentLength);
  input_.Skip(length - 2u);
}

void CJpegDecoder::ReadFrame(int code) {
  // Both are sequential Huffman frames and share one decoding path.
  if (code == kSof0 || code == kSof1) {
    progressive_ = false;
  } else if (code == kSof2) {
    progressive_ = true;
  } else if (code == kSof9) {
    RaiseJpegFault(kJpegArithmetic);
  } else {
    RaiseJpegFault(kJpegFrameType);
  }
  const uint16_t length = input_.ReadWord();
  if (input_.ReadByte() != 8) RaiseJpegFault(kJpegPrecision);
  height_ = input_.ReadWord();
  // Zero is refused too, so a height that is left to be defined after the first scan is not
  // supported.
  if (height_ < 1 || height_ > kMaxDimension) RaiseJpegFault(kJpegHeight);
  width_ = input_.ReadWord();
  if (width_ < 1 || width_ > kMaxDimension) RaiseJpegFault(kJpegWidth);
  componentCount_ = input_.ReadByte();
  // Guards the four-entry components_ array; SetUpOutput later narrows the count to 1 or 3.
  if (componentCount_ > 4) RaiseJpegFault(kJpegTooManyComponents);
  // Three components need a length of 17, one needs 11.
  if (length != 8 + 3 * componentCount_) RaiseJpegFault(kJpegFrameLength);
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    c.id = input_.ReadByte();
    const uint8_t sampling = input_.ReadByte();
    c.h = sampling >> 4;
    c.v = sampling & 15;
    c.quantTable = input_.ReadByte();
  }
}

void CJpegDecoder::ReadHuffmanTables() {
  const uint16_t length = input_.ReadWord();
  if (length < 2) RaiseJpegFault(kJpegHuffmanSegmentShort);
  int32_t left = length - 2;
  while (left > 0) {
    // Each table starts with a class and number byte and 16 code counts; one segment may hold
    // several tables.
    if (left < 17) RaiseJpegFault(kJpegHuffmanSegmentShort);
    const uint8_t tcth = input_.ReadByte();
    uint8_t counts[17] = {};
    int32_t sum = 0;
    for (int i = 1; i <= 16; ++i) {
      counts[i] = input_.ReadByte();
      sum += counts[i];
    }
    // Checked before any symbol is read, so the copy loop below stores at most 255.
    if (sum > 255) RaiseJpegFault(kJpegHuffmanCountsTooLarge);
    if (left < 17 + sum) RaiseJpegFault(kJpegHuffmanSegmentShort);
    // DC tables take slots 0 to 3 and AC tables 4 to 7: 0x11 gives 1 + 4 = 5.
    const int slot = (tcth & 15) + 4 * ((tcth >> 4) & 1);
    if (slot > 7) RaiseJpegFault(kJpegHuffmanSlotInvalid);
    // A redefined table reuses its memory, so repeated segments do not use up the pool.
    if (huffman_[slot] == nullptr)
      huffman_[slot] = static_cast<JpegHuffmanTable*>(pool_.Allocate(sizeof(JpegHuffmanTable)));
    JpegHuffmanTable& table = *huffman_[slot];
    // Clears what an earlier definition left; the decoding part is built later, in StartScan.
    std::memset(&table, 0, sizeof table);
    std::memcpy(table.counts, counts, sizeof counts);
    for (int i = 0; i < sum; ++i) table.symbols[i] = input_.ReadByte();
    left -= 17 + sum;
  }
}

void CJpegDecoder::ReadQuantTables() {
  const uint16_t length = input_.ReadWord();
  if (length < 2) RaiseJpegFault(kJpegQuantSegmentLength);
  int32_t left = length - 2;
  while (left > 0) {
    const uint8_t pqtq = input_.ReadByte();
    const int table = pqtq & 15;
    if (table >= 4) RaiseJpegFault(kJpegQuantTableNumber);
    const bool wide = (pqtq >> 4) != 0;
    // One byte for precision and number, then 64 entries of two bytes or one.
    const int32_t size = wide ? 129 : 65;
    if (left < size) RaiseJpegFault(kJpegQuantSegmentShort);
    for (int k = 0; k < 64; ++k) quant_[table][k] = wide ? input_.ReadWord() : input_.ReadByte();
    quantDefined_[table] = true;
    left -= size;
  }
}

void CJpegDecoder::ReadRestartInterval() {
  if (input_.ReadWord() != 4) RaiseJpegFault(kJpegRestartLength);
  // An interval of 0 switches restarts off, as RestartDue requires a positive one.
  restartInterval_ = input_.ReadWord();
}

void CJpegDecoder::ReadScanHeader() {
  const uint16_t length = input_.ReadWord();
  const int count = input_.ReadByte();
  // Three components need a length of 12: 6 fixed bytes and 2 for each.
  if (count < 1 || count > 4 || length != 6 + 2 * count) RaiseJpegFault(kJpegScanHeader);
  scan_ = Scan{};
  scan_.count = count;
  for (int i = 0; i < count; ++i) {
    const uint8_t selector = input_.ReadByte();
    const uint8_t tables = input_.ReadByte();
    int found = -1;
    for (int c = 0; c < componentCount_ && found < 0; ++c) {
      if (components_[c].id == selector) found = c;
    }
    if (found < 0) RaiseJpegFault(kJpegScanComponent);
    // A component named twice would be decoded twice into the same place, so it is refused.
    for (int j = 0; j < i; ++j) {
      if (scan_.component[j] == found) RaiseJpegFault(kJpegScanHeader);
    }
    const int dc = tables >> 4;
    const int ac = tables & 15;
    if (dc > 3 || ac > 3) RaiseJpegFault(kJpegHuffmanSlotInvalid);
    scan_.component[i] = found;
    components_[found].dcSlot = static_cast<uint8_t>(dc);
    // AC tables are stored four slots up, as in ReadHuffmanTables.
    components_[found].acSlot = static_cast<uint8_t>(ac + 4);
  }
  scan_.ss = input_.ReadByte();
  scan_.se = input_.ReadByte();
  const uint8_t approximation = input_.ReadByte();
  scan_.ah = approximation >> 4;
  scan_.al = approximation & 15;
  // A sequential scan covers the whole block whatever its header says, and this range makes
  // StartScan ask for both DC and AC tables.
  if (!progressive_) {
    scan_.ss = 0;
    scan_.se = 63;
  }
}

// The scan's tables must be there; decoding tables are built, predictors and restarts reset.
void CJpegDecoder::StartScan() {
  for (int i = 0; i < scan_.count; ++i) {
    Component& c = components_[scan_.component[i]];
    // The table number is still the raw byte of the frame header, so its range is tested before it
    // is used as an index. The check waits until the scan because tables may arrive after the
    // frame.
    if (c.quantTable >= 4 || !quantDefined_[c.quantTable]) RaiseJpegFault(kJpegNoQuantTable);
    // A progressive scan of DC alone, with ss and se 0, passes without an AC table.
    if (scan_.ss == 0 && huffman_[c.dcSlot] == nullptr) RaiseJpegFault(kJpegNoHuffmanTable);
    if (scan_.se > 0 && huffman_[c.acSlot] == nullptr) RaiseJpegFault(kJpegNoHuffmanTable);
  }
  // Rebuilt for each scan, since tables may have been replaced between scans.
  for (JpegHuffmanTable* table : huffman_) {
    if (table != nullptr) BuildHuffmanDecoder(*table);
  }
  for (Component& c : components_) c.predictor = 0;
  endOfBandRun_ = 0;
  mcusToRestart_ = restartInterval_;
  expectedRestart_ = 0;
  // Drops leftover bits so that the entropy-coded data starts on a byte boundary.
  input_.DropBits();
}

bool CJpegDecoder::RestartDue() { return restartInterval_ > 0 && mcusToRestart_ == 0; }

// Between MCUs when the interval is used up: the next marker must be the expected RSTn.
void CJpegDecoder::ProcessRestart() {
  // Markers are byte-aligned, so the padding bits before one are discarded first.
  input_.DropBits();
  bool found = false;
  for (int i = 0; i < kRestartSearch && !found; ++i) found = input_.ReadByte() == 0xFF;
  if (!found) RaiseJpegFault(kJpegRestartMarker);
  uint8_t code;
  do {
    code = input_.ReadByte();
  } while (code == 0xFF);
  if (code != kRst0 + expectedRestart_) RaiseJpegFault(kJpegRestartMarker);
  // The numbers cycle through 0 to 7, so RST0 follows RST7; a lost or repeated marker shows up as
  // a mismatch.
  expectedRestart_ = (expectedRestart_ + 1) & 7;
  // Each restart interval is coded independently: DC prediction starts from 0 again and no
  // end-of-band run crosses the marker.
  for (Component& c : components_) c.predictor = 0;
  endOfBandRun_ = 0;
  mcusToRestart_ = restartInterval_;
  input_.DropBits();
}

}  // namespace pictarn
