/*
 * Gives a decoder object a COM-style view of one block of bytes, either lent by the caller or held
 * inside the object. Borrow and Own hand it out with one reference, and the last Release destroys
 * it together with its own storage. A borrowed block is not freed, so it must outlive the
 * references to it. SetLength keeps the filled length within the fixed capacity.
 */
#include "media/miniframe/codec/media_buffer.h"

namespace miniframe {

CMediaBuffer* CMediaBuffer::Borrow(uint8_t* data, uint32_t length, uint32_t capacity) {
  auto* b = new CMediaBuffer();
  b->data_ = data;
  b->length_ = length;
  b->capacity_ = capacity;
  return b;
}

CMediaBuffer* CMediaBuffer::Own(uint32_t capacity) {
  auto* b = new CMediaBuffer();
  // The filled length stays 0 until SetLength is called.
  b->own_.assign(capacity, 0);
  b->data_ = b->own_.data();
  b->capacity_ = capacity;
  return b;
}

ce::HRESULT CMediaBuffer::QueryInterface(ce::REFIID iid, ce::LPVOID* object) {
  if (object == nullptr) return ce::E_POINTER;
  if (iid == wmvdmo::kIidMediaBuffer || iid == wmvdmo::kIidUnknown) {
    AddRef();
    *object = static_cast<wmvdmo::IMediaBuffer*>(this);
    return ce::S_OK;
  }
  *object = nullptr;
  return ce::E_NOINTERFACE;
}

ce::ULONG CMediaBuffer::AddRef() { return ++refs_; }

ce::ULONG CMediaBuffer::Release() {
  const ce::ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

ce::HRESULT CMediaBuffer::SetLength(uint32_t length) {
  if (length > capacity_) return ce::E_INVALIDARG;
  length_ = length;
  return ce::S_OK;
}

ce::HRESULT CMediaBuffer::GetMaxLength(uint32_t* maxLength) {
  if (maxLength == nullptr) return ce::E_POINTER;
  *maxLength = capacity_;
  return ce::S_OK;
}

ce::HRESULT CMediaBuffer::GetBufferAndLength(uint8_t** buffer, uint32_t* length) {
  if (buffer == nullptr && length == nullptr) return ce::E_POINTER;
  if (buffer != nullptr) *buffer = data_;
  if (length != nullptr) *length = length_;
  return ce::S_OK;
}

}  // namespace miniframe
