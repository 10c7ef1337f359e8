// Media graphs: a filter graph built for a file (source, decoder, audio renderer) behind the
// object interfaces the players call: build, control, events, seeking (100-ns units), audio
// volume (hundredths of a decibel) and a video window. The graph comes from the class
// CLSID_FilterGraph of the module "quartz.dll" through CoCreateInstance.
#pragma once

#include <cstdint>

#include "ce/hresult.h"
#include "ce/types.h"

namespace ce {

struct GUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.data4[i] != b.data4[i]) return false;
  }
  return true;
}
using CLSID = GUID;
using IID = GUID;
using REFCLSID = const CLSID&;
using REFIID = const IID&;

inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
inline constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
inline constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Per guest thread: S_OK the first time, S_FALSE when already initialised.
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
void CoUninitialize();
// Loads the module that serves the class (held until the process ends) and makes the object.
HRESULT CoCreateInstance(REFCLSID clsid, LPVOID outer, DWORD context, REFIID iid, LPVOID* object);

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, LPVOID* object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IGraphBuilder : IUnknown {
  // Builds source, decoder and renderers for the file (a device path). playList must be null.
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;

 protected:
  ~IGraphBuilder() = default;
};

using OAFilterState = LONG;
inline constexpr OAFilterState State_Stopped = 0;
inline constexpr OAFilterState State_Paused = 1;
inline constexpr OAFilterState State_Running = 2;

struct IMediaControl : IUnknown {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetState(LONG timeoutMs, OAFilterState* state) = 0;

 protected:
  ~IMediaControl() = default;
};

inline constexpr LONG EC_COMPLETE = 0x01;
inline constexpr LONG EC_USERABORT = 0x02;
inline constexpr LONG EC_ERRORABORT = 0x03;

struct IMediaEventEx : IUnknown {
  // E_ABORT when no event comes within the time-out (0: no wait).
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) = 0;
  virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
  // Each queued event posts msg to the window (wParam 0, lParam instance); a null window stops it.
  virtual HRESULT SetNotifyWindow(HWND window, LONG msg, LONG_PTR instance) = 0;

 protected:
  ~IMediaEventEx() = default;
};

inline constexpr DWORD AM_SEEKING_NoPositioning = 0;
inline constexpr DWORD AM_SEEKING_AbsolutePositioning = 1;
inline constexpr DWORD AM_SEEKING_RelativePositioning = 2;
inline constexpr DWORD AM_SEEKING_PositioningBitsMask = 3;

// Times in 100-ns units.
struct IMediaSeeking : IUnknown {
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
  virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;

 protected:
  ~IMediaSeeking() = default;
};

// Volume in hundredths of a decibel: 0 full, -10000 silent; gain 10^(volume / 2000).
struct IBasicAudio : IUnknown {
  virtual HRESULT put_Volume(LONG volume) = 0;
  virtual HRESULT get_Volume(LONG* volume) = 0;

 protected:
  ~IBasicAudio() = default;
};

// A graph without video keeps the rectangle and shows nothing.
struct IVideoWindow : IUnknown {
  virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
  virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
  virtual HRESULT put_Owner(HWND owner) = 0;
  // Full-screen mode -1 (on) or 0 (off); visibility, automatic showing and foreground are
  // -1 / 0 as well. Graphs without a video renderer keep the values and show nothing.
  virtual HRESULT put_FullScreenMode(LONG) { return E_NOTIMPL; }
  virtual HRESULT get_FullScreenMode(LONG*) { return E_NOTIMPL; }
  virtual HRESULT put_Visible(LONG) { return E_NOTIMPL; }
  virtual HRESULT put_AutoShow(LONG) { return E_NOTIMPL; }
  virtual HRESULT put_WindowStyle(LONG) { return E_NOTIMPL; }
  virtual HRESULT SetWindowForeground(LONG) { return E_NOTIMPL; }
  virtual HRESULT put_MessageDrain(HWND) { return E_NOTIMPL; }

 protected:
  ~IVideoWindow() = default;
};

// Identifiers of this layer's own choosing.
inline constexpr CLSID CLSID_FilterGraph = {
    0x0495DE8D, 0x000C, 0x5138, {0xAE, 0xD7, 0x06, 0x01, 0x90, 0x21, 0x2B, 0xB0}};
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
inline constexpr IID IID_IGraphBuilder = {0x97696EB1, 0x4243, 0x5A9B, {0xB8, 0x97, 0x24, 0x85, 0x91, 0x07, 0x41, 0x6F}};
inline constexpr IID IID_IMediaControl = {0x79736B59, 0xA3A2, 0x51B6, {0x88, 0x6D, 0x73, 0xED, 0x8B, 0x74, 0x9A, 0x1D}};
inline constexpr IID IID_IMediaEventEx = {0xC68029E7, 0x730B, 0x57C8, {0xAB, 0xF5, 0x47, 0xF2, 0x14, 0x35, 0x62, 0x29}};
inline constexpr IID IID_IMediaSeeking = {0x5522DA72, 0x19DE, 0x5DC4, {0xBE, 0x63, 0x8B, 0x62, 0x10, 0xA4, 0x01, 0xF5}};
inline constexpr IID IID_IBasicAudio = {0x4717C797, 0x9588, 0x5B28, {0xA7, 0x82, 0xC0, 0xD2, 0x36, 0x33, 0xAA, 0x75}};
inline constexpr IID IID_IVideoWindow = {0xBAF3349B, 0xBBB0, 0x566D, {0xB3, 0x9E, 0x72, 0x85, 0xD3, 0x90, 0xE2, 0x59}};

}  // namespace ce
