/*
 * Decides which song is open, whether it plays and what the play view's controls should show. Each
 * action changes the shared PlayState and the player and leaves the result in m_shown, which the
 * dialog copies to its controls afterwards. A change of song goes through OpenSong, which never
 * starts playback; ApplyToggle does that and keeps the status flag and the repeat timer in step.
 * Next and Previous must read the player's state before StopButton, because stopping loses it.
 */
#include "media/tunedeck/view/play_control.h"

#include "ce/files.h"
#include "ce/kernel.h"

namespace tunedeck {
namespace {

// 0 when the file cannot be found.
uint64_t FileSize(const mfc::CString& path) {
  const ce::HANDLE f =
      ce::CreateFile(path.GetString(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (f == ce::INVALID_HANDLE_VALUE) return 0;
  // The size comes in two halves: high 1 and low 5 make 4294967301. A failed query gives 0, which
  // OpenSong refuses as too small.
  ce::DWORD high = 0;
  const ce::DWORD low = ce::GetFileSize(f, &high);
  ce::CloseHandle(f);
  return low == ce::INVALID_FILE_SIZE ? 0 : (static_cast<uint64_t>(high) << 32 | low);
}

}  // namespace

// Starts from everything disabled and enables only what applies. An index out of range or without
// a record leaves the title empty and Invalid() false; an unplayable file keeps previous and next
// enabled so that the user can step past it. The toggle's check and the seek thumb are not
// touched.
bool CPlayControl::OpenSong(int32_t index) {
  m_invalid = false;
  m_opening = true;
  m_shown.title = u"";
  m_shown.time = u"00:00";
  m_shown.playEnabled = m_shown.stopEnabled = m_shown.previousEnabled = m_shown.nextEnabled = m_shown.seekEnabled =
      false;
  CFileInfo record;
  bool ok = false;
  if (index >= 0 && m_library.GetMusicItem(index, &record, kListPlayList)) {
    m_shown.previousEnabled = m_shown.nextEnabled = true;
    // The size is tested first, so a file of 2047 bytes never reaches the player while one of 2048
    // does.
    if (FileSize(record.m_strFilePath) < kMinimumFileSize || !m_player.Open(record.m_strFilePath)) {
      m_shown.title = m_host.InvalidText();  // asked for only when it is shown
      if (m_shown.title.IsEmpty()) m_shown.title = u"Invalid File";
      m_shown.playEnabled = false;
      m_invalid = true;
      m_player.Stop();
    } else {
      m_shown.stopEnabled = m_shown.playEnabled = m_shown.seekEnabled = true;
      m_shown.title = record.m_strTitle.IsEmpty() ? record.m_strFileName : record.m_strTitle;
      m_shown.time = m_player.GetElapsedText();
      ok = true;
    }
  }
  m_opening = false;
  return ok;
}

// The check is stored even if the player refuses; the status and the timer change only when it
// accepts.
void CPlayControl::ApplyToggle(bool checked) {
  m_shown.toggleChecked = checked;
  if (checked) {
    if (m_player.Play()) {
      m_host.SetMp3Status(1);
      if (m_songCount > 0) m_host.StartRepeatTimer();
    }
  } else if (m_player.Pause()) {
    m_host.SetMp3Status(0);
    m_host.StopRepeatTimer();
  }
}

void CPlayControl::ClickToggle() {
  ApplyToggle(!m_shown.toggleChecked);
  // The normal mode's round is counted from the song the user last clicked on.
  m_state.start = m_state.current;
}

// Picking the song that is already current resumes it instead of opening it again, so its position
// is kept. If the player is closed, control falls through to OpenSong like a new pick.
void CPlayControl::OpenPicked(int32_t indexToOpen) {
  if (indexToOpen == m_state.current) {
    const int32_t s = m_player.GetState();
    if (s == kPaused || s == kStopped) m_player.Play();
    if (m_player.GetState() != kClosed) {
      m_shown.playEnabled = m_shown.stopEnabled = m_shown.previousEnabled = m_shown.nextEnabled = true;
      m_shown.seekEnabled = true;
      m_shown.toggleChecked = true;
      CFileInfo record;
      if (m_library.GetMusicItem(m_state.current, &record, kListPlayList)) {
        m_shown.title = record.m_strTitle.IsEmpty() ? record.m_strFileName : record.m_strTitle;
      }
      m_shown.time = m_player.GetElapsedText();
      m_host.StartRepeatTimer();
      return;
    }
  } else {
    m_state.current = indexToOpen;
    if (m_state.mode == kModeNormal || m_state.mode == kModeRepeat) {
      m_state.start = m_state.current;
    } else {
      // The random modes end a round by randomPos and not by start, so a new pick restarts the
      // shuffle at 0.
      m_state.randomPos = 0;
      m_library.SortRandomList(m_state.current, true);
    }
  }
  if (OpenSong(m_state.current)) ApplyToggle(true);
}

void CPlayControl::StopButton() {
  m_host.StopRepeatTimer();
  m_player.Stop();
  m_host.SetMp3Status(0);
  m_shown.toggleChecked = false;
  m_shown.seekThumb = 0;
  m_shown.time = m_player.GetElapsedText();
}

// Moves one place on in the shuffled list; -1 (no list yet) becomes 0. With 5 songs, position 4
// goes to 5, which shuffles again and restarts at 0.
void CPlayControl::AdvanceRandom() {
  m_state.randomPos = m_state.randomPos < 0 ? 0 : m_state.randomPos + 1;
  if (m_state.randomPos >= m_songCount) {
    m_state.randomPos = 0;
    m_library.SortRandomList(m_state.current, false);
  }
  m_state.current = m_library.GetItemFromRandomList(m_state.randomPos);
}

// wasState is the state before StopButton: only a song that was playing leads to playback, so
// stepping while paused just opens the next one. An index past the end wraps to 0.
void CPlayControl::StepAndOpen(int32_t wasState) {
  if (m_state.current >= m_songCount) m_state.current = 0;
  if (OpenSong(m_state.current) && wasState == kPlaying) ApplyToggle(true);
}

void CPlayControl::Next(bool byKey) {
  const int32_t was = m_player.GetState();
  StopButton();
  if (m_state.mode == kModeRandomOnce || m_state.mode == kModeRandomRepeat) {
    AdvanceRandom();
  } else {
    // Steps on in every non-random mode; after the last song StepAndOpen wraps to the first even
    // without repeat.
    ++m_state.current;
  }
  StepAndOpen(was);
  if (!byKey) m_state.start = m_state.current;
}

void CPlayControl::Previous(bool byKey) {
  const int32_t was = m_player.GetState();
  // Read before StopButton. At 3.5 s (35'000'000) the same song is opened again; at exactly 3 s or
  // less the step back is taken.
  const int64_t position = m_player.GetPosition();
  StopButton();
  if (position <= kRestartAfter) {
    if (m_state.mode == kModeRandomOnce || m_state.mode == kModeRandomRepeat) {
      // Going back from position 0 gives -1, which shuffles again and starts at 0 rather than at
      // the end of the old list.
      m_state.randomPos = m_state.randomPos < 0 ? 0 : m_state.randomPos - 1;
      if (m_state.randomPos < 0) {
        m_state.randomPos = 0;
        m_library.SortRandomList(m_state.current, false);
      }
      m_state.current = m_library.GetItemFromRandomList(m_state.randomPos);
    } else if (--m_state.current < 0) {
      // With an empty list this gives -1, which OpenSong refuses.
      m_state.current = m_songCount - 1;
    }
  }
  StepAndOpen(was);
  if (!byKey) m_state.start = m_state.current;
}

void CPlayControl::Completion() {
  m_host.StopRepeatTimer();
  m_shown.seekThumb = 0;
  m_shown.time = m_player.GetElapsedText();
  // At least 1, so that the modulo below never divides by zero.
  const int32_t count = m_songCount > 0 ? m_songCount : 1;
  switch (m_state.mode) {
    case kModeRepeat:
      m_state.current = (m_state.current + 1) % count;
      break;
    case kModeRandomRepeat:
      AdvanceRandom();
      break;
    case kModeRandomOnce:
      m_state.randomPos = m_state.randomPos < 0 ? 0 : m_state.randomPos + 1;
      if (m_state.randomPos >= m_songCount) {
        m_state.randomPos = 0;
        m_library.SortRandomList(m_state.current, false);
        // The shuffled round is over: the first song of a new shuffle is opened but not played.
        StopButton();
        m_state.current = m_library.GetItemFromRandomList(0);
        OpenSong(m_state.current);
        return;
      }
      m_state.current = m_library.GetItemFromRandomList(m_state.randomPos);
      break;
    default:
      m_state.current = (m_state.current + 1) % count;
      // With 5 songs and start 2 the order is 2, 3, 4, 0, 1; the next would be 2 again, so it is
      // opened and left stopped.
      if (m_state.current == m_state.start) {
        StopButton();
        OpenSong(m_state.current);
        return;
      }
      break;
  }
  if (OpenSong(m_state.current)) ApplyToggle(m_shown.toggleChecked);
}

// Shuffles only on entering a random mode; going between the two random modes keeps the list and
// the position.
void CPlayControl::SetModeToggles(bool random, bool repeat) {
  const int32_t before = m_state.mode;
  m_state.mode = random ? (repeat ? kModeRandomRepeat : kModeRandomOnce) : (repeat ? kModeRepeat : kModeNormal);
  if (m_state.mode == kModeNormal) m_state.start = m_state.current;
  const bool randomNow = m_state.mode == kModeRandomOnce || m_state.mode == kModeRandomRepeat;
  const bool randomBefore = before == kModeRandomOnce || before == kModeRandomRepeat;
  if (!randomNow || randomBefore) return;
  m_state.randomPos = 0;
  const int32_t s = m_player.GetState();
  if (s == kStopped || s == kClosed) {
    m_library.SortRandomList(m_state.current, false);
    m_state.current = m_library.GetItemFromRandomList(0);
    OpenSong(m_state.current);
  } else {
    // A playing or paused song stays open; only the order after it changes.
    m_library.SortRandomList(m_state.current, true);
  }
}

void CPlayControl::Tick(int32_t seekRange) {
  m_shown.time = m_player.GetElapsedText();
  const int64_t length = m_player.GetDuration();
  // Length 0 would divide by zero. At 60 s of 240 s a range of 200 gives 50.
  m_shown.seekThumb = length == 0 ? 0 : static_cast<int32_t>(seekRange * m_player.GetPosition() / length);
}

void CPlayControl::SeekTo(int32_t thumb, int32_t range) {
  // The cast makes the fraction real; an integer division would give 0 for every thumb below the
  // end.
  if (range > 0) m_player.Seek(static_cast<double>(thumb) / range);
}

// Rounds down, except that a thumb just above zero gives 1 instead of silence: with range 100,
// thumb 5 is level 1, thumb 25 is level 2 and thumb 0 stays 0.
int32_t VolumeLevelOfThumb(int32_t thumb, int32_t range) {
  if (range <= 0) return 0;
  const double exact = thumb * 10.0 / range;
  if (exact >= 0.1 && exact < 1.0) return 1;
  return thumb * 10 / range;
}

// Multiplies before dividing to keep precision: level 7 of range 60 is 42.
int32_t ThumbOfVolumeLevel(int32_t level, int32_t range) { return range * level / 10; }

mfc::CString SeekThumbText(int64_t length, int32_t thumb, int32_t range) {
  if (range <= 0) return CGraphPlayer::FormatTime(0);
  // Dividing by 10'000'000 turns 100-ns units into seconds: thumb 50 of 200 in a 240-s song is 60
  // s.
  return CGraphPlayer::FormatTime(length * thumb / range / 10'000'000);
}

}  // namespace tunedeck
