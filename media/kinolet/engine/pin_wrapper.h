// CPinWrapper: one pin of a filter and questions about its media type.
#pragma once

#include <cstdint>
#include <string>

#include "ce/media_filters.h"
#include "media/kinolet/engine/interface_ptr.h"

namespace kinolet {

class CFilterWrapper;

class CPinWrapper {
 public:
  // Holds `pin` (a reference the caller gives, may be null).
  CPinWrapper(CFilterWrapper* owner, ce::IPin* pin);
  // Finds the pin of that name (any case) on first use.
  CPinWrapper(CFilterWrapper* owner, std::u16string_view name);
  virtual ~CPinWrapper();
  CPinWrapper(const CPinWrapper&) = delete;
  CPinWrapper& operator=(const CPinWrapper&) = delete;

  virtual bool GetDuration(int64_t& duration);
  virtual int32_t GetFrameTime();
  virtual double GetRate();
  virtual bool GetVideoSize(int32_t& width, int32_t& height);
  virtual int32_t GetSampleRate();
  virtual int32_t GetChannels();
  virtual int32_t GetBitsPerSample();

  ce::IPin* GetPin();
  CFilterWrapper* GetFilter() const { return owner_; }
  bool IsInput();
  // which: 0 major type, 1 sub type, 2 format type. Output pins only.
  bool HasMediaType(int which, const ce::GUID& guid);
  bool IsConnected();
  // The connection's type, else the first type offered; false when there is none.
  bool GetMediaType(ce::AM_MEDIA_TYPE& type);
  bool Connect(CPinWrapper* other);

 private:
  CFilterWrapper* owner_;
  CInterfacePtr<ce::IPin> pin_;
  std::u16string name_;  // at most 127 characters
};

}  // namespace kinolet
