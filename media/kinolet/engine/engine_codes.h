// Notification codes of the media graph and the player engine, and the message of graph events.
#pragma once

#include <cstdint>

namespace kinolet {

enum EngineNotifyCode : int32_t {
  kNotifyMediaOpened = 1500,
  kNotifyGraphState = 1501,  // value: address of the new state (int)
  kNotifyMediaComplete = 1503,
  kNotifyGraphError = 1504,
  kNotifyFullScreen = 1505,  // value: the full-screen argument
  kNotifyTrickEnd = 1506,
  kNotifySourceRelease = 1507,
  kNotifyRenderRelease = 1508,
  kNotifySourceBuilt = 1509,
  kNotifyRenderersConnected = 1510,
  kNotifyUndecodable = 1511,
};

// Graph states.
enum GraphState : int32_t {
  kGraphNone = 0,
  kGraphCreated = 1,
  kGraphStopped = 3,
  kGraphRunning = 4,
  kGraphPaused = 5,
  kGraphCued = 6,  // stopped at the start with the first picture shown
};

// Sent to the notify window for each queued graph event.
inline constexpr uint32_t kMsgGraphEvent = 1090;

}  // namespace kinolet
