// "ksFltFR.dll": the file reader filter. It opens a device file through IFileSourceFilter,
// offers a "Video" output pin (I420 pictures) and an "Audio" output pin (44.1 kHz stereo PCM),
// streams on its own thread, seeks through IMediaSeeking, and plays fast forward or backward
// by key-frame pictures without sound through its private interface.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/plugins/ks_flt_fr/file_demuxer.h"
#include "platform/plugins/ks_flt_fr/output_queue.h"
#include "platform/src/media/filter_base.h"
#include "plugins/ks_filter_interfaces.h"

namespace ks {

class FileReaderFilter final : public ce::media::BaseFilter,
                               public ce::IFileSourceFilter,
                               public ce::IMediaSeeking,
                               public IKsFileReader {
 public:
  FileReaderFilter();

  HRESULT QueryInterface(ce::REFIID iid, ce::LPVOID* object) override;
  ce::ULONG AddRef() override { return BaseFilter::AddRef(); }
  ce::ULONG Release() override { return BaseFilter::Release(); }

  HRESULT Load(ce::LPCWSTR fileName, const ce::AM_MEDIA_TYPE* type) override;

  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;

  HRESULT SetPlaySpeed(LONG direction, LONG speed) override;
  HRESULT Reserved4() override { return ce::E_NOTIMPL; }
  HRESULT GetCurrentPosition(LONGLONG* position, LONG reserved) override;
  HRESULT SetPosition(DWORD low, DWORD high) override;
  HRESULT Reserved7() override { return ce::E_NOTIMPL; }
  HRESULT Reserved8() override { return ce::E_NOTIMPL; }
  HRESULT SetParameter(DWORD id, DWORD value) override;

 protected:
  HRESULT OnStop() override;
  HRESULT OnPause(ce::FILTER_STATE from) override;
  HRESULT OnRun(ce::REFERENCE_TIME start) override;

 private:
  ~FileReaderFilter() override;
  static DWORD ThreadMain(ce::LPVOID self);
  void Stream();
  void StreamTrick(LONG direction, int speed, LONGLONG base, ce::REFERENCE_TIME since);
  // Waits for a wake-up; true when the thread is to end.
  bool Idle();
  bool Deliver(OutputQueue* queue, std::vector<uint8_t> data, LONGLONG startHns, LONGLONG endHns, bool key);
  void FlushQueues(bool begin);
  // Stream time now: since the start given to Run, or where the pause stopped it.
  ce::REFERENCE_TIME StreamNow();
  LONGLONG PositionLocked();
  // restartStream: stream time starts again at 0 (a seek of the graph); else it goes on.
  void SeekTo(LONGLONG target, bool restartStream);
  void StopThread();

  std::mutex mu_;
  std::unique_ptr<reader::FileDemuxer> demuxer_;
  ce::media::BasePin* video_ = nullptr;
  ce::media::BasePin* audio_ = nullptr;
  std::unique_ptr<OutputQueue> videoQueue_;  // for connected pins while streaming
  std::unique_ptr<OutputQueue> audioQueue_;
  ce::HANDLE thread_{};
  ce::HANDLE wake_{};      // auto-reset: the thread looks at its orders again
  ce::HANDLE seekDone_{};  // auto-reset: the thread took a seek
  bool quit_ = false;
  bool seekPending_ = false;
  // A seek's flush of the queues has not ended: nothing is read, as all of it would be dropped.
  bool seekFlushing_ = false;
  bool threadSeeks_ = false;  // the thread is running and takes seeks itself
  LONGLONG offset_ = 0;       // file time of stream time 0
  LONGLONG seekTarget_ = 0;
  bool running_ = false;
  ce::REFERENCE_TIME runStart_ = 0;      // device time of stream time 0 while running
  ce::REFERENCE_TIME pausedStream_ = 0;  // stream time where the pause stopped it
  // Fast motion.
  LONG direction_ = kPlayNormal;
  int speed_ = 1;
  LONGLONG trickBase_ = 0;             // file time where the current fast motion began
  ce::REFERENCE_TIME trickSince_ = 0;  // device time when it began
  LONGLONG trickPosition_ = 0;
  bool trickEnded_ = false;
  bool trickPlay_ = false;  // parameter 1331
};

}  // namespace ks
