#include "media/pictarn/jpeg/jpeg_input.h"

#include <algorithm>

#include "media/pictarn/jpeg/jpeg_errors.h"

namespace pictarn {

void JpegInput::Reset(CJpegStream* stream) {
  stream_ = stream;
  position_ = available_ = 0;
  totalRead_ = 0;
  endOfInput_ = false;
  syntheticToggle_ = false;
  pushedCount_ = 0;
  DropBits();
}

// Reads until the buffer is full or a read comes back short. A first read that returns nothing
// means no data at all; an empty read after data is the end of input (a file of 4096 * k bytes).
void JpegInput::Refill() {
  position_ = available_ = 0;
  while (!endOfInput_ && available_ < kBufferSize) {
    const int32_t asked = kBufferSize - available_;
    int32_t got = stream_ != nullptr ? stream_->Read(buffer_ + available_, asked) : 0;
    got = std::clamp(got, 0, asked);
    if (got == 0 && totalRead_ == 0) RaiseJpegFault(kJpegNoData);
    available_ += got;
    totalRead_ += got;
    if (got < asked) endOfInput_ = true;
  }
}

uint8_t JpegInput::NextByte(bool* synthetic) {
  *synthetic = false;
  if (pushedCount_ > 0) return pushed_[--pushedCount_];
  if (position_ >= available_ && !endOfInput_) Refill();
  if (position_ < available_) return buffer_[position_++];
  *synthetic = true;
  syntheticToggle_ = !syntheticToggle_;
  return syntheticToggle_ ? 0xFF : 0xD9;
}

uint8_t JpegInput::ReadByte() {
  bool synthetic;
  return NextByte(&synthetic);
}

uint16_t JpegInput::ReadWord() {
  const uint8_t high = ReadByte();
  return static_cast<uint16_t>((high << 8) | ReadByte());
}

void JpegInput::Skip(uint32_t count) {
  while (count > 0 && pushedCount_ > 0) {
    --pushedCount_;
    --count;
  }
  while (count > 0) {
    if (position_ >= available_) {
      if (endOfInput_) return;  // only synthetic bytes remain
      Refill();
      continue;
    }
    const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(available_ - position_));
    position_ += static_cast<int32_t>(n);
    count -= n;
  }
}

void JpegInput::PushBack(uint8_t byte) {
  if (pushedCount_ < static_cast<int>(sizeof pushed_)) pushed_[pushedCount_++] = byte;
}

// Bytes past the end of input are taken as plain data.
uint8_t JpegInput::EntropyByte() {
  if (markerHit_) return 0xFF;
  bool synthetic;
  const uint8_t byte = NextByte(&synthetic);
  if (byte != 0xFF || synthetic) return byte;
  const uint8_t next = NextByte(&synthetic);
  if (next == 0x00) return 0xFF;
  PushBack(next);
  PushBack(0xFF);
  markerHit_ = true;
  return 0xFF;
}

void JpegInput::FillBits() {
  while (bitCount_ <= 24) {
    bits_ |= static_cast<uint32_t>(EntropyByte()) << (24 - bitCount_);
    bitCount_ += 8;
  }
}

}  // namespace pictarn
