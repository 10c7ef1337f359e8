/*
 * Plays one music file at a time through a DirectShow filter graph and keeps state, volume and
 * time offset in step with it. Open builds and renders a graph and leaves it stopped; the
 * transport calls then drive it, and the graph's end-of-file event stops it and tells the
 * listener. Public methods that touch the graph take the lock; the Locked ones, which call one
 * another, expect it to be held. Stop and seek are tied together: a stop rewinds, and a seek
 * stops, moves and resumes.
 */
#include "media/tunedeck/player/graph_player.h"

#include <cstdio>

#include "ce/files.h"
#include "media/tunedeck/player/vbr_header.h"

namespace tunedeck {

class CGraphPlayer::Guard {
 public:
  explicit Guard(ce::CRITICAL_SECTION& cs) : cs_(cs) { ce::EnterCriticalSection(&cs_); }
  ~Guard() { ce::LeaveCriticalSection(&cs_); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  ce::CRITICAL_SECTION& cs_;
};

namespace {

template <class T>
void ReleaseIf(T*& p) {
  if (p != nullptr) p->Release();
  // Clearing the pointer makes a second release do nothing: CloseLocked calls ReleaseAll, then the
  // destructor of CPlayGraph runs it again.
  p = nullptr;
}

}  // namespace

CPlayGraph::~CPlayGraph() { ReleaseAll(); }

void CPlayGraph::ReleaseAll() {
  ReleaseIf(m_pControl);
  ReleaseIf(m_pEvent);
  ReleaseIf(m_pSeeking);
  ReleaseIf(m_pVideo);
  ReleaseIf(m_pAudio);
  ReleaseIf(m_pGraph);
}

CGraphPlayer::CGraphPlayer() {
  ce::InitializeCriticalSection(&m_lock);
  ce::CoInitializeEx(nullptr, ce::COINIT_MULTITHREADED);
}

CGraphPlayer::~CGraphPlayer() {
  {
    // The inner scope ends the guard before the critical section is deleted, and the graph is
    // released before COM is shut down.
    Guard g(m_lock);
    CloseLocked();
  }
  ce::CoUninitialize();
  ce::DeleteCriticalSection(&m_lock);
}

ce::HRESULT CGraphPlayer::CreateGraph(ce::IGraphBuilder** graph) {
  return ce::CoCreateInstance(ce::CLSID_FilterGraph, nullptr, ce::CLSCTX_INPROC_SERVER, ce::IID_IGraphBuilder,
                              reinterpret_cast<ce::LPVOID*>(graph));
}

bool CGraphPlayer::Open(const mfc::CString& path) {
  Guard g(m_lock);
  CloseLocked();
  m_llPosOffset = 0;
  m_llHeaderLength = readVbrHeader(path);
  auto graph = std::make_unique<CPlayGraph>();
  if (ce::FAILED(CreateGraph(&graph->m_pGraph)) || graph->m_pGraph == nullptr) return false;
  m_pPlayGraph = std::move(graph);  // a failed open leaves it for the next Close
  CPlayGraph& pg = *m_pPlayGraph;
  if (ce::GetFileAttributes(path.GetString()) == ce::INVALID_FILE_ATTRIBUTES) return false;
  if (ce::FAILED(pg.m_pGraph->RenderFile(path.GetString(), nullptr))) return false;
  auto query = [&](const ce::IID& iid, auto** out) {
    return ce::SUCCEEDED(pg.m_pGraph->QueryInterface(iid, reinterpret_cast<ce::LPVOID*>(out)));
  };
  // The first interface that is missing ends the open; those not reached stay null, which
  // ReleaseAll accepts.
  if (!query(ce::IID_IMediaControl, &pg.m_pControl) || !query(ce::IID_IMediaEventEx, &pg.m_pEvent) ||
      !query(ce::IID_IMediaSeeking, &pg.m_pSeeking) || !query(ce::IID_IBasicAudio, &pg.m_pAudio) ||
      !query(ce::IID_IVideoWindow, &pg.m_pVideo)) {
    return false;
  }
  pg.m_pVideo->SetWindowPosition(0, 0, 0, 0);
  const bool available = ce::SUCCEEDED(pg.m_pSeeking->GetAvailable(&pg.m_llEarliest, &pg.m_llLatest));
  pg.m_llLength = available ? pg.m_llLatest - pg.m_llEarliest : -1;
  // A length that cannot be read counts as a failed open: m_nState stays kClosed, so the other
  // methods refuse the graph until it is replaced.
  pg.m_bOpened = available && pg.m_llLength >= 0;
  if (!pg.m_bOpened) return false;
  // The window is read just here, so SetNotifyWindow must come before Open for this file's events
  // to reach it.
  if (m_hNotify) pg.m_pEvent->SetNotifyWindow(m_hNotify, static_cast<ce::LONG>(WM_GRAPHNOTIFY), 0);
  // A new graph has its own volume, so the last one set is carried over.
  pg.m_pAudio->put_Volume(m_nVolume);
  m_nState = kStopped;
  return true;
}

void CGraphPlayer::Close() {
  Guard g(m_lock);
  CloseLocked();
}

// A graph left by a failed open comes through here too: its state is kClosed, so StopLocked
// returns at once and only the release remains.
void CGraphPlayer::CloseLocked() {
  if (!m_pPlayGraph) return;
  StopLocked();
  // Released outside a destructor: the graph's release waits for its thread, and a device that
  // ends meanwhile unwinds the waiting thread with an exception.
  m_pPlayGraph->ReleaseAll();
  m_pPlayGraph.reset();
  m_nState = kClosed;
}

bool CGraphPlayer::Play() {
  Guard g(m_lock);
  return PlayLocked();
}

bool CGraphPlayer::PlayLocked() {
  if (!m_pPlayGraph || m_nState == kClosed) return false;
  if (ce::FAILED(m_pPlayGraph->m_pControl->Run())) return false;
  m_nState = kPlaying;
  return true;
}

bool CGraphPlayer::Pause() {
  Guard g(m_lock);
  return PauseLocked();
}

bool CGraphPlayer::PauseLocked() {
  if (!m_pPlayGraph || m_nState == kClosed) return false;
  if (ce::FAILED(m_pPlayGraph->m_pControl->Pause())) return false;
  m_nState = kPaused;
  return true;
}

void CGraphPlayer::Stop() {
  Guard g(m_lock);
  StopLocked();
}

void CGraphPlayer::StopLocked() {
  if (!m_pPlayGraph || m_nState == kClosed || m_pPlayGraph->m_pControl == nullptr) return;
  if (ce::FAILED(m_pPlayGraph->m_pControl->Stop())) return;
  m_nState = kStopped;
  // The state must already be kStopped here, or SeekLocked would call StopLocked again and the two
  // would recurse.
  SeekLocked(0.0);
}

bool CGraphPlayer::Seek(double fraction) {
  Guard g(m_lock);
  return SeekLocked(fraction);
}

bool CGraphPlayer::SeekLocked(double fraction) {
  if (!m_pPlayGraph || m_nState == kClosed) return false;
  // Saved first because StopLocked changes m_nState; the old state decides below whether to run,
  // pause or stay stopped.
  const int32_t was = m_nState;
  if (was == kPlaying || was == kPaused) StopLocked();
  if (fraction < 0.0) fraction = 0.0;
  if (fraction > 1.0) fraction = 1.0;
  ce::LONGLONG target = static_cast<int64_t>(static_cast<double>(m_pPlayGraph->m_llLength) * fraction);
  if (ce::FAILED(m_pPlayGraph->m_pSeeking->SetPositions(&target, ce::AM_SEEKING_AbsolutePositioning, nullptr,
                                                        ce::AM_SEEKING_NoPositioning))) {
    return false;
  }
  // The graph's length can differ from the header's, so the offset maps one scale onto the other.
  // With a graph length of 200 s, a header length of 300 s and fraction 0.5, target is 100 s and
  // the offset 100 - 150 = -50 s, so GetPosition reports 150 s, half of 300. At fraction 0 the
  // offset is 0.
  if (m_llHeaderLength != 0) {
    m_llPosOffset =
        static_cast<int64_t>(static_cast<double>(target) - static_cast<double>(m_llHeaderLength) * fraction);
  }
  if (was == kPlaying) return PlayLocked();
  if (was == kPaused) return PauseLocked();
  return true;
}

int32_t CGraphPlayer::GetState() {
  Guard g(m_lock);
  return m_nState;
}

int32_t CGraphPlayer::GetVolume() {
  Guard g(m_lock);
  return m_nVolume;
}

int64_t CGraphPlayer::GetPosition() {
  Guard g(m_lock);
  if (!m_pPlayGraph || m_nState == kClosed) return 0;
  ce::LONGLONG pos = 0;
  m_pPlayGraph->m_pSeeking->GetCurrentPosition(&pos);
  return pos - m_llPosOffset;
}

int64_t CGraphPlayer::GetDuration() {
  Guard g(m_lock);
  if (!m_pPlayGraph || m_nState == kClosed) return 0;
  return m_llHeaderLength != 0 ? m_llHeaderLength : m_pPlayGraph->m_llLength;
}

mfc::CString CGraphPlayer::FormatTime(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const int64_t minutes = seconds / 60;
  char text[16];
  if (minutes < 100) {
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minutes), static_cast<int>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d", 99, 99);
  }
  std::u16string out;
  for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<char16_t>(*p));
  return mfc::CString(out);
}

mfc::CString CGraphPlayer::GetElapsedText() {
  Guard g(m_lock);
  if (!m_pPlayGraph || (m_nState != kPlaying && m_nState != kPaused)) return FormatTime(0);
  ce::LONGLONG pos = 0;
  m_pPlayGraph->m_pSeeking->GetCurrentPosition(&pos);
  // Positions count 100-ns units, ten million to the second; the division drops the part second,
  // so 75.9 s shows as 01:15.
  return FormatTime((pos - m_llPosOffset) / 10'000'000);
}

int32_t CGraphPlayer::VolumeOfLevel(double level) {
  if (level < 0.0) level = 0.0;
  if (level > 1.0) level = 1.0;
  if (level == 0.0) return -10000;
  // The graph takes hundredths of a decibel with 0 as full volume: level 0.5 gives -2000, or -20
  // dB. Levels just above 0 end near -4000, so silence needs the case above.
  return static_cast<int32_t>(level * 4000.0 - 4000.0);
}

bool CGraphPlayer::SetVolume(double level) {
  Guard g(m_lock);
  if (!m_pPlayGraph || m_nState == kClosed) return false;
  const int32_t value = VolumeOfLevel(level);
  if (ce::FAILED(m_pPlayGraph->m_pAudio->put_Volume(value))) return false;
  m_nVolume = value;
  return true;
}

void CGraphPlayer::OnGraphEvent() {
  bool complete = false;
  {
    Guard g(m_lock);
    if (!m_pPlayGraph || m_pPlayGraph->m_pEvent == nullptr) return;
    ce::LONG code = 0;
    ce::LONG_PTR p1 = 0, p2 = 0;
    // With a timeout of 0, GetEvent fails at once when the queue is empty, which ends the loop.
    while (ce::SUCCEEDED(m_pPlayGraph->m_pEvent->GetEvent(&code, &p1, &p2, 0))) {
      m_pPlayGraph->m_pEvent->FreeEventParams(code, p1, p2);
      if (code == ce::EC_COMPLETE) {
        StopLocked();
        complete = true;
        break;
      }
    }
  }
  // The listener (which normally opens and plays the next file) runs after the lock is left.
  if (complete && m_pCompletion != nullptr) m_pCompletion->OnPlayComplete();
}

}  // namespace tunedeck
