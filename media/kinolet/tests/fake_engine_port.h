// A playback engine for the screens' tests: keeps state and positions, logs the calls.
#pragma once

#include <string>
#include <vector>

#include "media/kinolet/screens/player_engine_port.h"

namespace kinolet::test {

// Stands in for the playback engine by storing plain values and logging calls as text, so a test
// can compare the order in which a screen made them. Transport calls set the state at once, and
// seeks set their position at once. Nothing advances with time: a test that needs progress writes
// position or readerPosition itself. Queries are not logged.
class FakeEnginePort : public IPlayerEnginePort {
 public:
  bool Open(const char16_t* path) override {
    // The call and its path are recorded even when openOk is false; the failure shows only in the
    // result and in state 0, the same state Close leaves.
    log.push_back("open");
    opened = path;
    state = openOk ? kStopped : 0;
    return openOk;
  }
  void Close() override { Log("close", 0); }
  void Run() override { Log("run", kRunning); }
  void Pause() override { Log("pause", kPaused); }
  void Stop() override { Log("stop", kStopped); }
  int32_t GetState() const override { return state; }
  bool HasVideo() const override { return video; }
  int64_t GetDuration() const override { return duration; }
  int64_t GetCurrentPosition() const override { return position; }
  void SetPositions(int64_t p) override {
    log.push_back("seek " + std::to_string(p));
    position = p;
  }
  bool HasFileReader() const override { return reader; }
  int64_t GetReaderPosition() const override { return readerPosition; }
  void SetReaderPosition(int64_t p) override {
    log.push_back("reader seek " + std::to_string(p));
    readerPosition = p;
  }
  // Trick play and speed calls leave the state and both positions alone, so only the log shows
  // them.
  void EnableTrickPlay(bool forward) override { log.push_back(forward ? "trick fwd" : "trick back"); }
  void SetPlaySpeed(int32_t mode, int32_t speed) override {
    log.push_back("speed " + std::to_string(mode) + " " + std::to_string(speed));
  }
  void StartRender() override { log.push_back("render"); }

  std::vector<std::string> log;
  std::u16string opened;
  bool openOk = true;
  bool video = true;
  bool reader = true;
  int32_t state = kStopped;
  int64_t duration = 600000000;  // 60 s
  int64_t position = 0;
  int64_t readerPosition = 0;

 private:
  // Transitions are not checked: Run after a failed Open still reports running.
  void Log(const char* what, int32_t newState) {
    log.push_back(what);
    state = newState;
  }
};

}  // namespace kinolet::test
