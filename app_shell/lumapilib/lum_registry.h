// Registry keys opened with full access for the length of one call, and DWORD values.
#pragma once

#include "ce/registry.h"
#include "ce/types.h"

class LumRegKey {
 public:
  LumRegKey() = default;
  ~LumRegKey() { Close(); }
  LumRegKey(const LumRegKey&) = delete;
  LumRegKey& operator=(const LumRegKey&) = delete;

  // The key must exist.
  ce::LONG Open(ce::HKEY root, ce::LPCWSTR path);
  // Created when missing.
  ce::LONG Create(ce::HKEY root, ce::LPCWSTR path);
  void Close();
  bool IsOpen() const { return static_cast<bool>(key_); }
  ce::HKEY Get() const { return key_; }

 private:
  ce::HKEY key_{};
};

// A 4-byte value, whatever its type, little-endian; the registry's result code.
ce::LONG Lum_Read_Dword(ce::HKEY key, ce::LPCWSTR name, ce::DWORD* value);
ce::LONG Lum_Write_Dword(ce::HKEY key, ce::LPCWSTR name, ce::DWORD value);

inline uint32_t Lum_Load_Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void Lum_Store_Le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
