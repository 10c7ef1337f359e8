// The file reader filter's pins, seeking, fast motion and streaming thread.
#include "platform/plugins/ks_flt_fr/file_reader_filter.h"

#include <algorithm>
#include <cstring>

#include "ce/kernel.h"

namespace ks {
namespace {

// Streams a media file's decoded pictures and sound to two output pins, each behind its own
// OutputQueue. Load opens the demuxer and adds the pins; a pause from the stopped state creates
// the queues and the reading thread, and a stop ends them. Seeks and speed changes record orders
// under mu_, flush the queues and signal wake_; Stream copies the orders at the top of each pass
// and acts on them. File time and stream time differ by offset_, which normal play subtracts from
// its timestamps.
constexpr ce::HRESULT kReadFault = static_cast<ce::HRESULT>(0x8007001Eu);
constexpr LONGLONG kTrickStepHns = 1'000'000;  // a fast-motion picture every 100 ms
constexpr DWORD kSeekWaitMs = 5000;
// At 40 ms a picture, eight entries hold about 320 ms of video; after that Push holds the reading
// thread back.
constexpr size_t kVideoQueue = 8;   // pictures
constexpr size_t kAudioQueue = 40;  // decoded frames, about a second

}  // namespace

using ce::media::BasePin;

FileReaderFilter::FileReaderFilter() : BaseFilter(CLSID_KsFileReader) {
  // A signal set before the thread waits stays set, so an order given between its look at the
  // fields and its wait is not lost.
  wake_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
  seekDone_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
}

FileReaderFilter::~FileReaderFilter() {
  // The thread uses this object and both events, so it must have ended before the handles are
  // closed.
  StopThread();
  ce::CloseHandle(wake_);
  ce::CloseHandle(seekDone_);
}

HRESULT FileReaderFilter::QueryInterface(ce::REFIID iid, ce::LPVOID* object) {
  if (object == nullptr) return ce::E_POINTER;
  if (iid == ce::IID_IFileSourceFilter) {
    *object = static_cast<ce::IFileSourceFilter*>(this);
  } else if (iid == ce::IID_IMediaSeeking) {
    *object = static_cast<ce::IMediaSeeking*>(this);
  } else if (iid == IID_IKsFileReader) {
    *object = static_cast<IKsFileReader*>(this);
  } else {
    // The base takes its own reference, so the AddRef below is only for the three interfaces
    // handled here.
    return BaseFilter::QueryInterface(iid, object);
  }
  AddRef();
  return ce::S_OK;
}

// Holds stateMu_ to the end, so two loads cannot both pass the demuxer_ check.
HRESULT FileReaderFilter::Load(ce::LPCWSTR fileName, const ce::AM_MEDIA_TYPE*) {
  if (fileName == nullptr) return ce::E_POINTER;
  std::lock_guard state(stateMu_);
  if (State() != ce::State_Stopped_F) return ce::VFW_E_WRONG_STATE;
  {
    std::lock_guard lock(mu_);
    if (demuxer_) return ce::E_UNEXPECTED;  // one file per filter
  }
  std::u16string path;
  for (const ce::WCHAR* p = fileName; *p != 0; ++p) path.push_back(static_cast<char16_t>(*p));
  auto demuxer = reader::FileDemuxer::Open(path);
  // A failed open returns before a pin is added, so Load can be tried again.
  if (!demuxer) return ce::VFW_E_NOT_FOUND;
  if (demuxer->HasVideo()) {
    video_ = &AddPin(ce::PINDIR_OUTPUT, u"Video",
                     {ce::media::VideoI420Type(demuxer->Width(), demuxer->Height(), demuxer->FrameTimeHns())});
  }
  if (demuxer->HasAudio()) {
    audio_ = &AddPin(ce::PINDIR_OUTPUT, u"Audio", {ce::media::PcmType(reader::kAudioRate, reader::kAudioChannels)});
  }
  // Published last, after the pins exist: the other calls take a null demuxer_ to mean that no
  // file is loaded.
  std::lock_guard lock(mu_);
  demuxer_ = std::move(demuxer);
  return ce::S_OK;
}

// ---- Time and position -------------------------------------------------------------------

ce::REFERENCE_TIME FileReaderFilter::StreamNow() {
  // The caller holds mu_, so that running_ and the time it selects belong to the same state
  // change.
  return running_ ? ce::DeviceReferenceTime() - runStart_ : pausedStream_;
}

// Turns the clock into a file position; mu_ must be held. In normal play this is offset_ plus
// stream time: an offset of 60 s and a stream time of 2 s give 62 s.
LONGLONG FileReaderFilter::PositionLocked() {
  const LONGLONG duration = demuxer_ ? demuxer_->DurationHns() : 0;
  if (direction_ != kPlayNormal) {
    // Paused or at an end, the position stands still, so the stored one is returned and not one
    // that grows with the clock.
    if (!running_ || trickEnded_) return trickPosition_;
    // Fast motion moves the position `speed` times the device time since it began.
    const LONGLONG moved = (ce::DeviceReferenceTime() - trickSince_) * speed_;
    // With a base of 60 s and a speed of 8, two seconds later this is 76 s forward or 44 s
    // backward.
    const LONGLONG at = direction_ == kPlayForward ? trickBase_ + moved : trickBase_ - moved;
    return std::clamp<LONGLONG>(at, 0, std::max<LONGLONG>(0, duration));
  }
  return std::clamp<LONGLONG>(offset_ + StreamNow(), 0, std::max<LONGLONG>(0, duration));
}

HRESULT FileReaderFilter::GetDuration(LONGLONG* duration) {
  if (duration == nullptr) return ce::E_POINTER;
  std::lock_guard lock(mu_);
  if (!demuxer_) return ce::VFW_E_WRONG_STATE;
  *duration = demuxer_->DurationHns();
  return ce::S_OK;
}

HRESULT FileReaderFilter::GetCurrentPosition(LONGLONG* current) {
  if (current == nullptr) return ce::E_POINTER;
  std::lock_guard lock(mu_);
  if (!demuxer_) return ce::VFW_E_WRONG_STATE;
  *current = PositionLocked();
  return ce::S_OK;
}

HRESULT FileReaderFilter::GetCurrentPosition(LONGLONG* position, LONG) { return GetCurrentPosition(position); }

HRESULT FileReaderFilter::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  std::lock_guard lock(mu_);
  if (!demuxer_) return ce::VFW_E_WRONG_STATE;
  if (earliest != nullptr) *earliest = 0;
  if (latest != nullptr) *latest = demuxer_->DurationHns();
  return ce::S_OK;
}

// Moves the position and, if the thread is running, hands it the seek. The steps depend on each
// other: orders set, flush begun, thread woken, its answer awaited, flush ended, thread woken
// again. Call it without mu_, which it locks itself.
void FileReaderFilter::SeekTo(LONGLONG target, bool restartStream) {
  bool threadSeeks = false;
  {
    std::lock_guard lock(mu_);
    const LONGLONG duration = demuxer_ ? demuxer_->DurationHns() : 0;
    target = std::clamp<LONGLONG>(target, 0, std::max<LONGLONG>(0, duration));
    if (restartStream) {
      offset_ = target;
      pausedStream_ = 0;
    } else {
      // The stream clock goes on, so the offset takes up the difference: a target of 90 s at
      // stream time 20 s gives an offset of 70 s.
      offset_ = target - StreamNow();
    }
    // Fast motion, if on, starts afresh from the target; its old base would pull the position
    // back.
    trickBase_ = trickPosition_ = target;
    trickSince_ = ce::DeviceReferenceTime();
    trickEnded_ = false;
    threadSeeks = threadSeeks_;
    if (threadSeeks) {
      seekPending_ = true;
      seekFlushing_ = true;
      seekTarget_ = target;
    }
  }
  // Without a thread the new offset_ is enough, as Stream seeks to it when it starts.
  if (!threadSeeks) return;
  // Samples queued or held downstream are let go; the thread takes the seek, then waits for the
  // flush to end before it reads on from the new place.
  FlushQueues(true);
  ce::SetEvent(wake_);
  ce::WaitForSingleObject(seekDone_, kSeekWaitMs);
  FlushQueues(false);
  {
    std::lock_guard lock(mu_);
    seekFlushing_ = false;
  }
  // The thread may have gone idle because of seekFlushing_, so it needs this second wake-up.
  ce::SetEvent(wake_);
}

void FileReaderFilter::FlushQueues(bool begin) {
  for (OutputQueue* queue : {videoQueue_.get(), audioQueue_.get()}) {
    // A pin that is not connected has no queue.
    if (queue == nullptr) continue;
    if (begin)
      queue->BeginFlush();
    else
      queue->EndFlush();
  }
}

// The stop position and its flags are ignored. The lock is let go before SeekTo, which takes it
// again.
HRESULT FileReaderFilter::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) {
  const DWORD how = currentFlags & ce::AM_SEEKING_PositioningBitsMask;
  if (how == ce::AM_SEEKING_NoPositioning) return ce::S_OK;
  if (current == nullptr) return ce::E_POINTER;
  LONGLONG target = *current;
  {
    std::lock_guard lock(mu_);
    if (!demuxer_) return ce::VFW_E_WRONG_STATE;
    // At 30 s, a relative -10 s gives 20 s; -40 s gives a negative target, which SeekTo raises to
    // 0.
    if (how == ce::AM_SEEKING_RelativePositioning)
      target += PositionLocked();
    else if (how != ce::AM_SEEKING_AbsolutePositioning)
      return ce::E_INVALIDARG;
  }
  SeekTo(target, true);
  return ce::S_OK;
}

HRESULT FileReaderFilter::SetPosition(DWORD low, DWORD high) {
  {
    std::lock_guard lock(mu_);
    if (!demuxer_) return ce::VFW_E_WRONG_STATE;
  }
  // Joins the halves into one count of 100 ns units: high 1 and low 0 give 4294967296, about 429
  // s.
  SeekTo(static_cast<LONGLONG>((static_cast<uint64_t>(high) << 32) | low), false);
  return ce::S_OK;
}

// Switches between normal play and fast motion. Backward speeds come in negative and are stored
// positive, with direction_ telling the way.
HRESULT FileReaderFilter::SetPlaySpeed(LONG direction, LONG speed) {
  int factor = 1;
  if (direction == kPlayNormal && speed == 1)
    factor = 1;
  else if (direction == kPlayForward && speed >= kMinTrickSpeed && speed <= kMaxTrickSpeed)
    factor = speed;
  else if (direction == kPlayBackward && -speed >= kMinTrickSpeed && -speed <= kMaxTrickSpeed)
    factor = -speed;
  else
    return ce::E_INVALIDARG;
  // -1 stands for no seek; positions are clamped to 0 or more, so none can be mistaken for it.
  LONGLONG resumeAt = -1;
  {
    std::lock_guard lock(mu_);
    if (!demuxer_) return ce::VFW_E_WRONG_STATE;
    // Read before direction_ and speed_ change, as the time already elapsed counts at the old
    // speed.
    const LONGLONG position = PositionLocked();
    if (direction == kPlayNormal) {
      if (direction_ != kPlayNormal) resumeAt = position;
      direction_ = kPlayNormal;
      speed_ = 1;
    } else {
      direction_ = direction;
      speed_ = factor;
      trickBase_ = trickPosition_ = position;
      trickSince_ = ce::DeviceReferenceTime();
      trickEnded_ = false;
    }
  }
  if (resumeAt >= 0) {
    // Normal play goes on from where fast motion stopped, at the stream time of now.
    SeekTo(resumeAt, false);
  } else {
    // Drops pictures of the old pace and frees a Push waiting for room, so the thread gets to the
    // new orders.
    FlushQueues(true);
    FlushQueues(false);
    ce::SetEvent(wake_);
  }
  return ce::S_OK;
}

HRESULT FileReaderFilter::SetParameter(DWORD id, DWORD value) {
  std::lock_guard lock(mu_);
  if (id == kReaderTrickPlay) {
    trickPlay_ = value != 0;
    return ce::S_OK;
  }
  if (id == kReaderPauseHint) return ce::S_OK;  // nothing is read ahead that a pause would waste
  return ce::E_INVALIDARG;
}

// ---- States ------------------------------------------------------------------------------

HRESULT FileReaderFilter::OnPause(ce::FILTER_STATE from) {
  {
    std::lock_guard lock(mu_);
    if (!demuxer_) return ce::VFW_E_WRONG_STATE;
    // Both positions are frozen while running_ is still set; once it is cleared, PositionLocked
    // returns just the stored value.
    if (running_ && direction_ != kPlayNormal) trickPosition_ = PositionLocked();
    if (running_) pausedStream_ = ce::DeviceReferenceTime() - runStart_;
    running_ = false;
  }
  if (from == ce::State_Stopped_F && !thread_) {
    {
      std::lock_guard lock(mu_);
      // Orders of an earlier run are cleared before the new thread exists, as it reads them on its
      // first pass.
      quit_ = false;
      seekPending_ = false;
      seekFlushing_ = false;
      threadSeeks_ = true;
    }
    if (video_ != nullptr && video_->IsConnected()) videoQueue_ = std::make_unique<OutputQueue>(video_, kVideoQueue);
    if (audio_ != nullptr && audio_->IsConnected()) audioQueue_ = std::make_unique<OutputQueue>(audio_, kAudioQueue);
    for (OutputQueue* queue : {videoQueue_.get(), audioQueue_.get()}) {
      if (queue != nullptr && !queue->Start()) return ce::E_OUTOFMEMORY;
    }
    thread_ = ce::CreateThread(nullptr, 0, &FileReaderFilter::ThreadMain, this, 0, nullptr);
    if (!thread_) return ce::E_OUTOFMEMORY;
  }
  ce::SetEvent(wake_);
  return ce::S_OK;
}

HRESULT FileReaderFilter::OnRun(ce::REFERENCE_TIME start) {
  {
    std::lock_guard lock(mu_);
    runStart_ = start;
    running_ = true;
    // The clock went on during the pause. Without a new base here, the paused time would be
    // multiplied by the speed and added to the position.
    if (direction_ != kPlayNormal) trickSince_ = ce::DeviceReferenceTime(), trickBase_ = trickPosition_;
  }
  ce::SetEvent(wake_);
  return ce::S_OK;
}

HRESULT FileReaderFilter::OnStop() {
  {
    std::lock_guard lock(mu_);
    if (running_) pausedStream_ = ce::DeviceReferenceTime() - runStart_;
    running_ = false;
    // Folds stream time into the offset: 60 s stopped at stream time 15 s becomes 75 s, where the
    // next start reads on with stamps from 0 again.
    offset_ = PositionLocked();
    pausedStream_ = 0;
  }
  // Called without mu_, which the thread needs in order to see quit_ and end.
  StopThread();
  return ce::S_OK;
}

void FileReaderFilter::StopThread() {
  if (!thread_) return;
  {
    std::lock_guard lock(mu_);
    quit_ = true;
    threadSeeks_ = false;
  }
  ce::SetEvent(wake_);
  // The queues first: the reading thread may wait for room in one.
  for (OutputQueue* queue : {videoQueue_.get(), audioQueue_.get()}) {
    if (queue != nullptr) queue->Stop();
  }
  // The thread must be gone before the queues are destroyed, since it pushes into them.
  ce::WaitForSingleObject(thread_, ce::INFINITE);
  ce::CloseHandle(thread_);
  thread_ = {};
  videoQueue_.reset();
  audioQueue_.reset();
}

// ---- Streaming thread --------------------------------------------------------------------

DWORD FileReaderFilter::ThreadMain(ce::LPVOID self) {
  static_cast<FileReaderFilter*>(self)->Stream();
  return 0;
}

// Callers go back and read all orders again, so a stray signal costs one extra pass and nothing
// more.
bool FileReaderFilter::Idle() {
  ce::WaitForSingleObject(wake_, ce::INFINITE);
  std::lock_guard lock(mu_);
  return quit_;
}

bool FileReaderFilter::Deliver(OutputQueue* queue, std::vector<uint8_t> data, LONGLONG startHns, LONGLONG endHns,
                               bool key) {
  return queue == nullptr || queue->Push(std::move(data), startHns, endHns, key);
}

// The reading thread's loop. Each pass copies the orders under mu_ and handles the first that
// applies: quit, seek, flush under way, unusable stream, fast motion, end reached, or else one
// demuxer step.
void FileReaderFilter::Stream() {
  const bool decodable = demuxer_->OpenDecoders();
  if (!decodable) NotifyGraph(ce::EC_ERRORABORT, ce::E_FAIL, kUndecodableStream);
  // A file that cannot be decoded does not end the thread: it stays to answer seeks, or SeekTo
  // would wait out its whole limit.
  bool ended = !decodable, failed = false;
  LONGLONG dropBefore = 0;
  {
    std::lock_guard lock(mu_);
    dropBefore = offset_;
  }
  if (decodable && dropBefore > 0) demuxer_->Seek(dropBefore);
  // 400'000 units are 40 ms, or 25 pictures a second, for a file that gives no frame time.
  const LONGLONG frameTime = demuxer_->FrameTimeHns() > 0 ? demuxer_->FrameTimeHns() : 400'000;

  auto onPicture = [&](reader::Picture& p) {
    // Drops pictures ahead of the seek target, with half a frame of tolerance. For a target of
    // 1'000'000 and 400'000 a frame, one at 800'000 is kept and one at 790'000 is dropped.
    if (p.timeHns < 0 || p.timeHns + frameTime / 2 < dropBefore) return;
    LONGLONG offset = 0;
    {
      std::lock_guard lock(mu_);
      // An order may have come in during decoding, and this picture would then belong to the old
      // place.
      if (seekPending_ || direction_ != kPlayNormal) return;
      offset = offset_;
    }
    Deliver(videoQueue_.get(), std::move(p.i420), p.timeHns - offset, p.timeHns - offset + frameTime, p.key);
  };
  auto onSound = [&](reader::Sound& s) {
    const auto frames = static_cast<LONGLONG>(s.samples.size() / reader::kAudioChannels);
    LONGLONG start = s.timeHns;
    if (start < dropBefore) {
      // Cuts the sound at the target and does not drop the whole block: 10 ms too early is 100'000
      // * 44'100 / 10'000'000 = 441 frames.
      const LONGLONG skip = (dropBefore - start) * reader::kAudioRate / 10'000'000;
      if (skip >= frames) return;
      s.samples.erase(s.samples.begin(), s.samples.begin() + skip * reader::kAudioChannels);
      // Moves by the frames really cut, not straight to dropBefore, so rounding does not shift the
      // sound.
      start += skip * 10'000'000 / reader::kAudioRate;
    }
    LONGLONG offset = 0;
    {
      std::lock_guard lock(mu_);
      if (seekPending_ || direction_ != kPlayNormal) return;
      offset = offset_;
    }
    const LONGLONG length =
        static_cast<LONGLONG>(s.samples.size() / reader::kAudioChannels) * 10'000'000 / reader::kAudioRate;
    std::vector<uint8_t> bytes(s.samples.size() * sizeof(int16_t));
    std::memcpy(bytes.data(), s.samples.data(), bytes.size());
    Deliver(audioQueue_.get(), std::move(bytes), start - offset, start - offset + length, true);
  };

  for (;;) {
    LONG direction = kPlayNormal;
    int speed = 1;
    LONGLONG trickBase = 0;
    ce::REFERENCE_TIME trickSince = 0;
    bool seek = false, flushing = false;
    LONGLONG target = 0;
    {
      std::lock_guard lock(mu_);
      if (quit_) return;
      // A pending seek goes first, because SeekTo waits for it before it ends the flush.
      flushing = seekFlushing_ && !seekPending_;
      if (seekPending_) {
        seek = true;
        target = seekTarget_;
        // Cleared in the lock that reads the target, so a newer seek sets it again and is taken on
        // a later pass.
        seekPending_ = false;
      }
      direction = direction_;
      speed = speed_;
      trickBase = trickBase_;
      trickSince = trickSince_;
    }
    if (seek) {
      if (decodable) demuxer_->Seek(target);
      dropBefore = target;
      // A seek makes reading possible again after the end or a read fault, but not for an
      // undecodable file.
      ended = !decodable;
      failed = false;
      ce::SetEvent(seekDone_);
      continue;
    }
    if (flushing) {
      if (Idle()) return;
      continue;
    }
    if (!decodable || failed) {
      if (Idle()) return;
      continue;
    }
    if (direction != kPlayNormal) {
      StreamTrick(direction, speed, trickBase, trickSince);
      ended = false;
      dropBefore = 0;
      continue;
    }
    if (ended) {
      if (Idle()) return;
      continue;
    }
    const reader::ReadResult r = demuxer_->Step(onPicture, onSound);
    if (r == reader::ReadResult::End) {
      // Decoders can hold back their last output; it has to be queued before the end mark.
      demuxer_->Drain(onPicture, onSound);
      ended = true;
      for (OutputQueue* queue : {videoQueue_.get(), audioQueue_.get()}) {
        if (queue != nullptr) queue->PushEndOfStream();
      }
    } else if (r == reader::ReadResult::Failed) {
      // Stops further reading, so one fault raises one event and not one on every pass.
      failed = true;
      NotifyGraph(ce::EC_ERRORABORT, kReadFault, 0);
    }
  }
}

// Shows one fast-motion picture, then waits for the next step. The place comes from the clock and
// not from the last picture, so slow reads skip pictures but keep the pace: at speed 8, each 100
// ms step covers 800 ms of the file.
void FileReaderFilter::StreamTrick(LONG direction, int speed, LONGLONG base, ce::REFERENCE_TIME since) {
  LONGLONG position = 0, duration = 0;
  bool running = false, endedBefore = false;
  {
    std::lock_guard lock(mu_);
    running = running_;
    duration = demuxer_->DurationHns();
    endedBefore = trickEnded_;
  }
  if (!running || endedBefore) {
    Idle();
    return;
  }
  const ce::REFERENCE_TIME now = ce::DeviceReferenceTime();
  const LONGLONG moved = (now - since) * speed;
  position = direction == kPlayForward ? base + moved : base - moved;
  const bool atEnd = direction == kPlayForward ? position >= duration : position <= 0;
  position = std::clamp<LONGLONG>(position, 0, std::max<LONGLONG>(0, duration));
  {
    std::lock_guard lock(mu_);
    // If a seek or speed change replaced the order since it was copied, storing this position
    // would overwrite the new one.
    if (direction_ != direction || trickSince_ != since) return;  // changed meanwhile
    trickPosition_ = position;
    trickEnded_ = atEnd;
  }
  // trickEnded_ is already stored, so the next pass idles and the event is sent once.
  if (atEnd) {
    NotifyGraph(kEventTrickEnd, 0, 0);
    return;
  }
  if (video_ != nullptr && video_->IsConnected()) {
    reader::Picture picture;
    reader::ReadResult read = reader::ReadResult::Ok;
    if (demuxer_->KeyPictureAt(position, picture, read)) {
      ce::REFERENCE_TIME streamNow = 0;
      {
        std::lock_guard lock(mu_);
        streamNow = StreamNow();
      }
      // Stamped with the stream time of now, not file time, because the stream clock keeps its
      // normal pace while the file position races or runs backward.
      Deliver(videoQueue_.get(), std::move(picture.i420), streamNow, streamNow + kTrickStepHns, true);
    } else if (read == reader::ReadResult::Failed) {
      NotifyGraph(ce::EC_ERRORABORT, kReadFault, 0);
      std::lock_guard lock(mu_);
      trickEnded_ = true;
      return;
    }
  }
  // Counts from the time taken before the read, so reading is part of the 100 ms; new orders
  // signal wake_.
  ce::media::WaitUntilDeviceTime(wake_, now + kTrickStepHns);
}

}  // namespace ks
