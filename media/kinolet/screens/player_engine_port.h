// What the player screen's logic asks of the playback engine. The application binds it to the
// real engine; tests give a small fake.
#pragma once

#include <cstdint>

namespace kinolet {

class IPlayerEnginePort {
 public:
  // Engine states.
  static constexpr int32_t kStopped = 3;
  static constexpr int32_t kRunning = 4;
  static constexpr int32_t kPaused = 5;
  static constexpr int32_t kRewound = 6;
  // Reader speed modes of SetPlaySpeed.
  static constexpr int32_t kSpeedNormal = 1;
  static constexpr int32_t kSpeedForward = 2;
  static constexpr int32_t kSpeedBackward = 3;

  virtual ~IPlayerEnginePort() = default;

  virtual bool Open(const char16_t* path) = 0;
  virtual void Close() = 0;
  virtual void Run() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual int32_t GetState() const = 0;
  virtual bool HasVideo() const = 0;
  // Positions and durations in 100-ns units.
  virtual int64_t GetDuration() const = 0;
  virtual int64_t GetCurrentPosition() const = 0;
  virtual void SetPositions(int64_t position) = 0;
  // The file reader's trick play; false without a file reader.
  virtual bool HasFileReader() const = 0;
  virtual int64_t GetReaderPosition() const = 0;
  virtual void SetReaderPosition(int64_t position) = 0;
  virtual void EnableTrickPlay(bool forward) = 0;
  virtual void SetPlaySpeed(int32_t mode, int32_t speed) = 0;
  // The renderer starts drawing again after a stop.
  virtual void StartRender() = 0;
};

}  // namespace kinolet
