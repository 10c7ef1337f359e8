// Media objects: the streaming decoder interface of the platform's WMV decoder "WMVDMOD.dll"
// (class factory through "DllGetClassObject"), its media-type record and the caller's
// reference-counted buffers.
#pragma once

#include <cstdint>

#include "ce/hresult.h"
#include "ce/media.h"
#include "ce/sim/catalogue.h"
#include "ce/types.h"

namespace wmvdmo {

using ce::GUID;
using ce::HRESULT;
using ce::REFIID;

// A media type: major type, subtype and a format block. The block belongs to whoever
// filled the record (FreeMediaType releases one made by the object).
struct MediaType {
  GUID majortype;
  GUID subtype;
  int32_t fixedSizeSamples;
  int32_t temporalCompression;
  uint32_t sampleSize;
  GUID formattype;
  void* unknown;
  uint32_t formatSize;
  uint8_t* format;
};

// Common GUIDs ({XXXXXXXX-0000-0010-8000-00AA00389B71} for FourCC subtypes).
constexpr GUID FourCCGuid(uint32_t fourCC) {
  return GUID{fourCC, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
inline constexpr GUID kMediaTypeVideo = FourCCGuid(0x73646976u);  // "vids"
inline constexpr GUID kSubtypeRgb565 = {0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID kFormatVideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID kFormatMpeg2Video = {
    0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

// The decoder's class and interfaces.
inline constexpr GUID kClsidWmvDecoder = {0x82D353DF, 0x90BD, 0x4382, {0x8B, 0xC2, 0x3F, 0x61, 0x92, 0xB7, 0x6E, 0x34}};
inline constexpr GUID kIidMediaObject = {0xD8AD0F58, 0x5494, 0x4102, {0x97, 0xC5, 0xEC, 0x79, 0x8E, 0x59, 0xBC, 0xF4}};
inline constexpr GUID kIidMediaBuffer = {0x59EFF8B9, 0x938C, 0x4A26, {0x82, 0xF2, 0x95, 0xCB, 0x84, 0xCD, 0xC8, 0x37}};
inline constexpr GUID kIidClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr HRESULT kNoMoreItems = static_cast<HRESULT>(0x00040103);
inline constexpr HRESULT kTypeNotSet = static_cast<HRESULT>(0x80040206);  // also: no such type
inline constexpr HRESULT kTypeNotAccepted = static_cast<HRESULT>(0x80040207);
inline constexpr HRESULT kNotAccepting = static_cast<HRESULT>(0x80040208);

inline constexpr uint32_t kInputAcceptData = 1;
inline constexpr uint32_t kBufferSyncPoint = 1;
inline constexpr uint32_t kBufferTime = 2;
inline constexpr uint32_t kBufferTimeLength = 4;
inline constexpr uint32_t kBufferIncomplete = 0x01000000;

struct IMediaBuffer : ce::IUnknown {
  virtual HRESULT SetLength(uint32_t length) = 0;
  virtual HRESULT GetMaxLength(uint32_t* maxLength) = 0;
  virtual HRESULT GetBufferAndLength(uint8_t** buffer, uint32_t* length) = 0;

 protected:
  ~IMediaBuffer() = default;
};

struct OutputDataBuffer {
  IMediaBuffer* buffer;
  uint32_t status;    // kBufferSyncPoint | kBufferTime | kBufferTimeLength | kBufferIncomplete
  int64_t timestamp;  // 100 ns
  int64_t timelength;
};

struct IMediaObject : ce::IUnknown {
  virtual HRESULT GetStreamCount(uint32_t* inputs, uint32_t* outputs) = 0;
  virtual HRESULT GetOutputType(uint32_t stream, uint32_t index, MediaType* type) = 0;
  virtual HRESULT SetInputType(uint32_t stream, const MediaType* type, uint32_t flags) = 0;
  virtual HRESULT SetOutputType(uint32_t stream, const MediaType* type, uint32_t flags) = 0;
  virtual HRESULT GetOutputSizeInfo(uint32_t stream, uint32_t* size, uint32_t* alignment) = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT Discontinuity(uint32_t stream) = 0;
  virtual HRESULT AllocateStreamingResources() = 0;
  virtual HRESULT FreeStreamingResources() = 0;
  virtual HRESULT GetInputStatus(uint32_t stream, uint32_t* flags) = 0;
  virtual HRESULT ProcessInput(uint32_t stream, IMediaBuffer* buffer, uint32_t flags, int64_t start,
                               int64_t length) = 0;
  virtual HRESULT ProcessOutput(uint32_t flags, uint32_t count, OutputDataBuffer* buffers, uint32_t* status) = 0;

 protected:
  ~IMediaObject() = default;
};

struct IClassFactory : ce::IUnknown {
  virtual HRESULT CreateInstance(ce::IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(ce::BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

using DllGetClassObjectProc = HRESULT (*)(const GUID& clsid, REFIID iid, void** object);

// Releases the format block of a type the object filled.
void FreeMediaType(MediaType& type);

// "WMVDMOD.dll": decodes WMV1, WMV2 and WMV3 to RGB565 rows bottom-up (the last picture row
// first), as a positive-height bitmap lies in memory.
ce::sim::ModuleSpec WmvDmoModule();

}  // namespace wmvdmo
