// The play view's song logic without drawing: opening a song, previous / next by the play
// mode, the end of a song, the play-mode toggles and the play/pause toggle. The dialog shows
// what ShownControls holds and runs the timers the host is asked for.
#pragma once

#include <cstdint>

#include "media/tunedeck/library/music_library.h"
#include "media/tunedeck/player/graph_player.h"
#include "media/tunedeck/view/play_state.h"
#include "mfc/cstring.h"

namespace tunedeck {

// What the play view's controls show.
struct ShownControls {
  bool playEnabled = false;
  bool stopEnabled = false;
  bool previousEnabled = false;
  bool nextEnabled = false;
  bool seekEnabled = false;
  bool toggleChecked = false;  // the play/pause toggle: checked = playing
  mfc::CString title;
  mfc::CString time = u"00:00";
  int32_t seekThumb = 0;
};

// The dialog's side: the repeat timer (timer 1) and "MP3Status".
class IPlayHost {
 public:
  virtual void StartRepeatTimer() = 0;
  virtual void StopRepeatTimer() = 0;
  virtual void SetMp3Status(uint32_t value) = 0;
  // "MP3_STR_INVALID" in the shell language, empty when the string service has none.
  virtual mfc::CString InvalidText() = 0;

 protected:
  ~IPlayHost() = default;
};

class CPlayControl {
 public:
  static constexpr int64_t kRestartAfter = 3 * 10'000'000;  // previous restarts the song after 3 s
  static constexpr uint64_t kMinimumFileSize = 2048;

  CPlayControl(PlayState& state, CGraphPlayer& player, IMusicLibrary& library, IPlayHost& host, int32_t songCount)
      : m_state(state), m_player(player), m_library(library), m_host(host), m_songCount(songCount) {}

  const ShownControls& Shown() const { return m_shown; }
  bool Invalid() const { return m_invalid; }
  bool Opening() const { return m_opening; }
  int32_t SongCount() const { return m_songCount; }

  // Opens play-list position i; false (with the invalid text as title) when it cannot play.
  bool OpenSong(int32_t index);
  // The toggle's check applied: play or pause; "MP3Status" and the repeat timer follow.
  void ApplyToggle(bool checked);
  // The toggle clicked: inverted and applied; the start index becomes the current one.
  void ClickToggle();
  // Timer 3: opens and plays the song the browser picked.
  void OpenPicked(int32_t indexToOpen);
  void StopButton();
  // byKey: VK_LEFT / VK_RIGHT (they leave the start index alone).
  void Next(bool byKey);
  void Previous(bool byKey);
  // The end of a song.
  void Completion();
  // The random and repeat toggles after a click.
  void SetModeToggles(bool random, bool repeat);
  // Timer 1: the time label from the player; the seek thumb for a slider of this range.
  void Tick(int32_t seekRange);
  // The seek slider released at thumb / range.
  void SeekTo(int32_t thumb, int32_t range);

 private:
  void AdvanceRandom();
  void StepAndOpen(int32_t wasState);

  PlayState& m_state;
  CGraphPlayer& m_player;
  IMusicLibrary& m_library;
  IPlayHost& m_host;
  int32_t m_songCount;
  ShownControls m_shown;
  bool m_invalid = false;
  bool m_opening = false;
};

// Volume slider: the device level 0..10 of a thumb position.
int32_t VolumeLevelOfThumb(int32_t thumb, int32_t range);
// The volume thumb of a device level 0..10.
int32_t ThumbOfVolumeLevel(int32_t level, int32_t range);
// The time at a seek thumb while it is dragged: "mm:ss" of length x thumb / range.
mfc::CString SeekThumbText(int64_t length, int32_t thumb, int32_t range);

}  // namespace tunedeck
