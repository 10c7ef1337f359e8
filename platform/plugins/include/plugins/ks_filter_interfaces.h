// The filter plug-ins' classes and private interfaces, in the slot order the player calls
// them (slots 0 to 2 are IUnknown's). Results are 0 for success.
#pragma once

#include "ce/gdi.h"
#include "ce/media.h"
#include "ce/media_filters.h"

namespace ks {

using ce::DWORD;
using ce::HRESULT;
using ce::LONG;
using ce::LONGLONG;

inline constexpr ce::CLSID CLSID_KsFileReader = {
    0xC703BF7C, 0xD198, 0x45D1, {0x8C, 0x92, 0x16, 0xB1, 0xF3, 0xAF, 0xA3, 0x83}};
inline constexpr ce::IID IID_IKsFileReader = {
    0x0A4B6E9B, 0xF1D5, 0x4C56, {0xB1, 0x62, 0xA2, 0xF4, 0xAF, 0x32, 0xDD, 0xAF}};
inline constexpr ce::CLSID CLSID_KsEqualizer = {
    0xAE35499B, 0x481A, 0x4D90, {0xB9, 0xEE, 0xCF, 0x38, 0xB8, 0x8F, 0xF0, 0x3C}};
inline constexpr ce::IID IID_IKsEqualizer = {
    0x7826C7DC, 0xE69D, 0x4F22, {0x8D, 0x12, 0xAE, 0x3D, 0xC6, 0x8D, 0xB4, 0xC5}};
inline constexpr ce::CLSID CLSID_KsVideoRenderer = {
    0x00DCD5F2, 0xE2D6, 0x4B62, {0x95, 0x23, 0x27, 0x61, 0xBB, 0xF9, 0xD5, 0x9F}};
inline constexpr ce::IID IID_IKsVideoRenderer = {
    0xD0A24CC2, 0x35AE, 0x41BB, {0xA1, 0xD2, 0x4E, 0x71, 0x03, 0x42, 0x65, 0x5D}};

// Play directions of SetPlaySpeed: (1, 1) normal, (2, n) forward n times, (3, -n) backward.
inline constexpr LONG kPlayNormal = 1;
inline constexpr LONG kPlayForward = 2;
inline constexpr LONG kPlayBackward = 3;
inline constexpr int kMinTrickSpeed = 2;
inline constexpr int kMaxTrickSpeed = 32;
// File-reader parameters.
inline constexpr DWORD kReaderTrickPlay = 1331;
inline constexpr DWORD kReaderPauseHint = 0x43000012;
// Graph events of the file reader: the end (or start) reached in fast motion, and the second
// parameter of an error abort for a stream that cannot be decoded (with E_FAIL).
inline constexpr LONG kEventTrickEnd = 257;
inline constexpr LONG kUndecodableStream = 513;
// Video-renderer parameters.
inline constexpr DWORD kRendererBrightness = 2001;
inline constexpr DWORD kRendererZoom = 2003;
inline constexpr LONG kZoomWhole = 0;  // the whole picture, bars around it
inline constexpr LONG kZoomFill = 1;   // the window filled, the picture cut to fit

struct IKsFileReader : ce::IUnknown {
  virtual HRESULT SetPlaySpeed(LONG direction, LONG speed) = 0;               // 3
  virtual HRESULT Reserved4() = 0;                                            // 4
  virtual HRESULT GetCurrentPosition(LONGLONG* position, LONG reserved) = 0;  // 5
  virtual HRESULT SetPosition(DWORD low, DWORD high) = 0;                     // 6
  virtual HRESULT Reserved7() = 0;                                            // 7
  virtual HRESULT Reserved8() = 0;                                            // 8
  virtual HRESULT SetParameter(DWORD id, DWORD value) = 0;                    // 9

 protected:
  ~IKsFileReader() = default;
};

struct IKsEqualizer : ce::IUnknown {
  // Band (0..9) gain in 1-dB steps, -12..12.
  virtual HRESULT SetValues(LONG band, LONG gain) = 0;  // 3
  // Ten band levels 0..100 of what played last.
  virtual HRESULT GetBandLevels(LONG* levels) = 0;  // 4

 protected:
  ~IKsEqualizer() = default;
};

struct IKsVideoRenderer : ce::IUnknown {
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT Reserved5() = 0;
  virtual HRESULT Reserved6() = 0;
  virtual HRESULT StopRender(LONG how) = 0;  // 7
  virtual HRESULT StartRender() = 0;         // 8
  virtual HRESULT Reserved9() = 0;
  virtual HRESULT Reserved10() = 0;
  virtual HRESULT Reserved11() = 0;
  virtual HRESULT SetParameter(LONG value, DWORD id) = 0;  // 12
  virtual HRESULT Reserved13() = 0;
  // 14: a text over the picture; its handle comes back in *handle.
  virtual HRESULT ShowOsdText(DWORD* handle, ce::LPCWSTR text, LONG size, LONG x, LONG y, LONG flags,
                              ce::COLORREF colour) = 0;
  virtual HRESULT HideOsdText(DWORD handle) = 0;  // 15
  virtual HRESULT Reserved16() = 0;
  virtual HRESULT Reserved17() = 0;
  virtual HRESULT Reserved18() = 0;
  virtual HRESULT SetDisplayParameter(LONG value, DWORD id) = 0;  // 19

 protected:
  ~IKsVideoRenderer() = default;
};

}  // namespace ks
