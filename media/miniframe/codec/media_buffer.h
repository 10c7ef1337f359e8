// CMediaBuffer: a reference-counted media buffer over a borrowed block or its own storage.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "plugins/media_object.h"

namespace miniframe {

class CMediaBuffer final : public wmvdmo::IMediaBuffer {
 public:
  // Over a borrowed block of `capacity` bytes holding `length`.
  static CMediaBuffer* Borrow(uint8_t* data, uint32_t length, uint32_t capacity);
  // Over its own storage of `capacity` bytes.
  static CMediaBuffer* Own(uint32_t capacity);

  ce::HRESULT QueryInterface(ce::REFIID iid, ce::LPVOID* object) override;
  ce::ULONG AddRef() override;
  ce::ULONG Release() override;
  ce::HRESULT SetLength(uint32_t length) override;
  ce::HRESULT GetMaxLength(uint32_t* maxLength) override;
  ce::HRESULT GetBufferAndLength(uint8_t** buffer, uint32_t* length) override;

 private:
  CMediaBuffer() = default;
  ~CMediaBuffer() = default;

  std::atomic<ce::ULONG> refs_{1};
  uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
  std::vector<uint8_t> own_;
};

}  // namespace miniframe
