// CGraphPlayer: one music file at a time through a filter graph; play, pause, stop, seek to a
// fraction, volume from a level 0..1, position and elapsed text, and the end of the file told
// to a listener. MP3 lengths come from the Xing / VBRI header when there is one.
// Guarded by a lock: the user-interface thread and both media-event threads call it.
#pragma once

#include <cstdint>
#include <memory>

#include "ce/kernel.h"
#include "ce/media.h"
#include "mfc/cstring.h"

namespace tunedeck {

inline constexpr ce::UINT WM_GRAPHNOTIFY = 1037;  // WM_USER + 13

// The owner told when a file has played to its end.
class IPlayCompletion {
 public:
  virtual void OnPlayComplete() = 0;

 protected:
  ~IPlayCompletion() = default;
};

// One opened file's graph and its interfaces.
class CPlayGraph {
 public:
  ~CPlayGraph();
  void ReleaseAll();  // the interfaces, graph last
  bool m_bOpened = false;
  int64_t m_llEarliest = 0;
  int64_t m_llLatest = 0;
  int64_t m_llLength = -1;
  ce::IGraphBuilder* m_pGraph = nullptr;
  ce::IMediaControl* m_pControl = nullptr;
  ce::IMediaEventEx* m_pEvent = nullptr;
  ce::IMediaSeeking* m_pSeeking = nullptr;
  ce::IBasicAudio* m_pAudio = nullptr;
  ce::IVideoWindow* m_pVideo = nullptr;
};

enum PlayerState : int32_t { kPlaying = 0, kPaused = 1, kStopped = 2, kClosed = 3 };

class CGraphPlayer {
 public:
  CGraphPlayer();
  virtual ~CGraphPlayer();
  CGraphPlayer(const CGraphPlayer&) = delete;
  CGraphPlayer& operator=(const CGraphPlayer&) = delete;

  void SetNotifyWindow(ce::HWND window) { m_hNotify = window; }
  void SetCompletion(IPlayCompletion* listener) { m_pCompletion = listener; }

  bool Open(const mfc::CString& path);
  void Close();
  bool Play();
  bool Pause();
  void Stop();
  bool Seek(double fraction);
  bool SetVolume(double level);
  int32_t GetState();
  int64_t GetPosition();
  int64_t GetDuration();
  mfc::CString GetElapsedText();
  void OnGraphEvent();
  int32_t GetVolume();

  // "mm:ss" of a time in whole seconds, minutes capped at 99 (then 99:99).
  static mfc::CString FormatTime(int64_t seconds);
  // The graph volume of a level: -10000 for exactly 0, else level x 4000 - 4000 (clamped to 0..1).
  static int32_t VolumeOfLevel(double level);

 protected:
  // Makes the graph object (CoCreateInstance of the filter graph); a test gives a fake one.
  virtual ce::HRESULT CreateGraph(ce::IGraphBuilder** graph);

 private:
  class Guard;
  void StopLocked();
  bool SeekLocked(double fraction);
  bool PlayLocked();
  bool PauseLocked();
  void CloseLocked();

  ce::CRITICAL_SECTION m_lock;
  std::unique_ptr<CPlayGraph> m_pPlayGraph;
  int32_t m_nState = kClosed;
  int32_t m_nVolume = 0;
  ce::HWND m_hNotify{};
  IPlayCompletion* m_pCompletion = nullptr;
  int64_t m_llHeaderLength = 0;
  int64_t m_llPosOffset = 0;
};

}  // namespace tunedeck
