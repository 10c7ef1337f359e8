// The player screen's engine calls bound to the real playback engine.
#pragma once

#include "media/kinolet/engine/player_engine.h"
#include "media/kinolet/screens/player_engine_port.h"

namespace kinolet {

// Forwards the screen's calls to an engine it does not own, turning failed duration and position
// reads into 0 and skipping reader calls when no file reader exists.
class CEnginePort : public IPlayerEnginePort {
 public:
  explicit CEnginePort(CPlayerEngine& engine) : engine_(engine) {}

  bool Open(const char16_t* path) override {
    // A new medium starts at normal speed; a flag left set would make Stop carry the reader
    // position over.
    fastMotion_ = false;
    return engine_.OpenPath(path);
  }
  void Close() override {
    fastMotion_ = false;
    engine_.Close(0, 0);
  }
  void Run() override { engine_.Run(); }
  void Pause() override { engine_.Pause(0, 0); }
  void Stop() override;
  int32_t GetState() const override { return engine_.GetState(); }
  bool HasVideo() const override { return engine_.HasVideo(); }
  int64_t GetDuration() const override;
  int64_t GetCurrentPosition() const override;
  void SetPositions(int64_t position) override { engine_.SetPositions(position, 0); }
  bool HasFileReader() const override;
  int64_t GetReaderPosition() const override;
  void SetReaderPosition(int64_t position) override;
  void EnableTrickPlay(bool forward) override;
  void SetPlaySpeed(int32_t mode, int32_t speed) override;
  void StartRender() override;

 private:
  // Held by reference, so the engine must outlive this port.
  CPlayerEngine& engine_;
  // Set by an accepted SetPlaySpeed other than normal; Stop then keeps the reader's position.
  bool fastMotion_ = false;
};

}  // namespace kinolet
