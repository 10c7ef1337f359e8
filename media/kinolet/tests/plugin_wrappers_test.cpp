// The wrappers of run-time libraries: tag texts and lyrics through "ksID3.Dll", the preview
// through "ksPreview.dll" (the real stand-in and a counting double), and the thumbnail worker
// over a double of the thumbnail library.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/sim/screen.h"
#include "ce/windows.h"
#include "media/kinolet/io/id3_reader.h"
#include "media/kinolet/io/media_preview.h"
#include "media/kinolet/io/thumbnail_maker.h"
#include "media/kinolet/library/media_item.h"
#include "media/kinolet/library/media_list.h"
#include "media/kinolet/tests/engine_test_support.h"
#include "platform/plugins/ks_id3/ks_id3.h"
#include "platform/plugins/ks_preview/ks_preview.h"

namespace kinolet::plugin_wrappers_test {
namespace {

using test::EngineDevice;

// ---- Tag files ---------------------------------------------------------------------------

std::string Be32(uint32_t v) {
  // Most significant byte first, as ID3 stores its numbers: 1500 becomes 00 00 05 DC. The string
  // is built from a list of characters, so zero bytes do not end it.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Lays out a frame as a four-character id, the body size, two zero flag bytes and the body. The
// size leaves out the 10-byte header and is a plain 32-bit number, unlike the size of the whole
// tag.
std::string Frame(const std::string& id, const std::string& body) {
  return id + Be32(static_cast<uint32_t>(body.size())) + std::string(2, '\0') + body;
}

// An ID3v2.3 tag (Latin-1 texts) with the given frames.
std::string Tag(const std::string& frames) {
  const auto n = static_cast<uint32_t>(frames.size());
  std::string h = "ID3";
  // The explicit length is needed: without it the string would stop at the first zero byte and the
  // header would be two bytes short.
  h += std::string("\x03\x00\x00", 3);
  // The tag size uses seven bits per byte, so that no byte has its top bit set. A size of 200 is
  // stored as 0, 0, 1, 72, since 128 + 72 = 200. It counts the frames but not this 10-byte header.
  h += static_cast<char>((n >> 21) & 0x7F);
  h += static_cast<char>((n >> 14) & 0x7F);
  h += static_cast<char>((n >> 7) & 0x7F);
  h += static_cast<char>(n & 0x7F);
  return h + frames;
}

// The leading zero byte marks the text as Latin-1. "Title" thus gives a body of 6 bytes and a
// frame of 16.
std::string Text(const std::string& id, const std::string& text) { return Frame(id, std::string(1, '\0') + text); }

// Synchronised lyrics in milliseconds: (text, time) pairs.
std::string Sylt(const std::vector<std::pair<std::string, uint32_t>>& lines) {
  // The body starts with the Latin-1 mark, the language, the time format (2, milliseconds), the
  // content type (1, lyrics) and an empty description ended by a zero.
  std::string body = std::string(1, '\0') + "eng" + std::string("\x02\x01", 2) + std::string(1, '\0');
  for (const auto& [text, time] : lines) body += text + std::string(1, '\0') + Be32(time);
  return Frame("SYLT", body);
}

// Gives each test a device with the tag plug-in installed and a short piece of MP3 audio to put
// tags around.
class Id3ReaderTest : public ::testing::Test {
 protected:
  Id3ReaderTest() {
    // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(ks::InstallKsId3(dev_.device(), u"\\ShellDisk\\VideoPlayer\\Filters\\ksID3.Dll"));
    // Encodes 0.3 seconds of a sine tone, so the host running the tests needs ffmpeg with the LAME
    // encoder.
    mp3_ = test::Shell("ffmpeg -v error -f lavfi -i sine=duration=0.3 -c:a libmp3lame -b:a 32k -f mp3 -");
  }
  EngineDevice dev_;
  std::string mp3_;
};

// Parses four paths with one reader, so it also checks that a new parse replaces the texts and
// lyrics of the one before.
TEST_F(Id3ReaderTest, TextsAndLyricsOfATaggedFile) {
  // Longer than the lyric buffer, to show that a line is cut and not written past the end.
  const std::string longLine(600, 'x');
  dev_.Write("SDMMC/a.mp3", Tag(Text("TIT2", "Title") + Text("TPE1", "Artist") + Text("TALB", "Album") +
                                Sylt({{"first", 0}, {"second", 1500}, {longLine, 3000}})) +
                                mp3_);
  dev_.Write("SDMMC/plain.mp3", mp3_);
  // The 128-byte tag: "TAG", title, artist, album (30 bytes each), year, comment, genre 255 (none).
  const auto field = [](std::string text, size_t n) { return text.append(n - text.size(), '\0'); };
  // The parts add up to 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes and must be the last ones in the
  // file. The padding helper needs a text no longer than its field, or the subtraction would wrap.
  dev_.Write("SDMMC/old.mp3", mp3_ + "TAG" + field("Old Title", 30) + field("Old Artist", 30) + field("Old Album", 30) +
                                  "2001" + field("", 30) + "\xFF");
  dev_.Run([&] {
    CId3Reader reader;
    ASSERT_TRUE(reader.IsAvailable());
    ASSERT_TRUE(reader.ParseFile(u"\\SDMMC\\a.mp3"));
    EXPECT_EQ(reader.GetText(1), u"Title");
    EXPECT_EQ(reader.GetText(2), u"Artist");
    EXPECT_EQ(reader.GetText(3), u"Album");
    EXPECT_EQ(reader.GetText(4), u"");  // no genre: an empty text, not an absent one
    EXPECT_TRUE(reader.HasLyrics());
    const struct {
      int32_t ms;
      std::u16string line;
    } cases[] = {{0, u"first"}, {1499, u"first"}, {1500, u"second"}, {2999, u"second"}};
    // The line in force is the last one whose time has been reached: 1499 still gives the first
    // line, 1500 the second. The copy into a string makes this compare characters, not pointers.
    for (const auto& c : cases) EXPECT_EQ(std::u16string(reader.GetLyricAt(c.ms)), c.line) << c.ms;
    EXPECT_EQ(std::u16string(reader.GetLyricAt(5000)).size(), 511u);  // the buffer's last character stays 0
    // Only the old tag at the end: its texts, no lyrics.
    ASSERT_TRUE(reader.ParseFile(u"\\SDMMC\\old.mp3"));
    EXPECT_EQ(reader.GetText(1), u"Old Title");
    EXPECT_EQ(reader.GetText(2), u"Old Artist");
    EXPECT_EQ(reader.GetText(3), u"Old Album");
    // The lyrics of the file parsed before must not linger here.
    EXPECT_FALSE(reader.HasLyrics());
    // A file without a tag: false, and the earlier texts are gone.
    EXPECT_FALSE(reader.ParseFile(u"\\SDMMC\\plain.mp3"));
    EXPECT_FALSE(reader.IsParsed());
    EXPECT_EQ(reader.GetText(1), u"");
    EXPECT_FALSE(reader.ParseFile(u"\\SDMMC\\missing.mp3"));
  });
}

TEST_F(Id3ReaderTest, WithoutThePlugInNothingParses) {
  dev_.Write("SDMMC/a.mp3", Tag(Text("TIT2", "Title")) + mp3_);
  // The fixture's constructor has installed the plug-in, so it is removed here, before a reader
  // exists. The file itself is well tagged, which leaves the missing library as the reason for the
  // failure.
  std::filesystem::remove(dev_.Host("ShellDisk/VideoPlayer/Filters/ksID3.Dll"));
  dev_.Run([&] {
    CId3Reader reader;
    EXPECT_FALSE(reader.IsAvailable());
    EXPECT_FALSE(reader.ParseFile(u"\\SDMMC\\a.mp3"));
    // The result is an empty text and not a null pointer, so a caller may read its first character
    // without a check.
    EXPECT_EQ(reader.GetLyricAt(0)[0], u'\0');
  });
}

// ---- Preview -------------------------------------------------------------------------------

struct PreviewCalls {
  std::mutex mu;
  int inits = 0, starts = 0, stops = 0, releases = 0;
};
// One object for the whole process, reached by the plain functions below, which have no other way
// to share state. The counts are not reset, so the totals a test expects include all earlier
// calls.
PreviewCalls& Calls() {
  static PreviewCalls calls;
  return calls;
}
// Refuses the files named "broken".
int32_t CountingInit(const char16_t* path, ce::HWND, void** handle) {
  std::lock_guard lock(Calls().mu);
  // Counted before the path is examined, so refused files count too.
  ++Calls().inits;
  *handle = &Calls();
  return std::u16string(path).find(u"broken") == std::u16string::npos ? 1 : 0;
}
int32_t CountingStart(void*) {
  std::lock_guard lock(Calls().mu);
  // The new count is never zero here, so it also serves as the success result.
  return ++Calls().starts;
}
int32_t CountingStop(void*) {
  std::lock_guard lock(Calls().mu);
  return ++Calls().stops;
}
int32_t CountingRelease(void*) {
  std::lock_guard lock(Calls().mu);
  return ++Calls().releases;
}

// Makes a bare popup without a frame, so the client area is exactly w by h. Its default window
// procedure does nothing with the messages the tests wait for.
ce::HWND PlainWindow(int w, int h) {
  ce::WNDCLASS wc{};
  wc.lpfnWndProc = &ce::DefWindowProc;
  wc.lpszClassName = reinterpret_cast<ce::LPCWSTR>(u"PreviewHost");
  ce::RegisterClass(&wc);
  return ce::CreateWindowEx(0, wc.lpszClassName, nullptr, ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, w, h, ce::HWND{},
                            ce::HMENU{}, ce::HINSTANCE{}, nullptr);
}

// Counts the calls that reach the library, to show when the wrapper starts a new preview and when
// it keeps the running one.
TEST(MediaPreviewTest, OnePreviewPerPathAndNoneForANullPath) {
  EngineDevice dev;
  // The next test puts the library into the Filters folder instead; the wrapper is expected to
  // load it from either place.
  ce::sim::InstallModule(dev.device(), u"\\ShellDisk\\VideoPlayer\\ksPreview.dll",
                         ce::sim::ModuleSpec{"ksPreview.dll",
                                             nullptr,
                                             {{"kspInit", reinterpret_cast<ce::FARPROC>(&CountingInit)},
                                              {"kspStart", reinterpret_cast<ce::FARPROC>(&CountingStart)},
                                              {"kspStop", reinterpret_cast<ce::FARPROC>(&CountingStop)},
                                              {"kspRelease", reinterpret_cast<ce::FARPROC>(&CountingRelease)}}});
  dev.Run([&] {
    CMediaPreview preview;
    EXPECT_FALSE(preview.Start(nullptr, ce::HWND{}));
    EXPECT_TRUE(preview.Start(u"\\SDMMC\\a.mp4", ce::HWND{}));
    EXPECT_TRUE(preview.Start(u"\\SDMMC\\a.mp4", ce::HWND{}));
    // Still one: the null path never reached the library, and the second start of the same path
    // found its preview running.
    EXPECT_EQ(Calls().inits, 1);
    EXPECT_EQ(Calls().starts, 1);
    EXPECT_TRUE(preview.Start(u"\\SDMMC\\b.mp4", ce::HWND{}));  // the first one ends first
    EXPECT_EQ(Calls().inits, 2);
    EXPECT_EQ(Calls().stops, 1);
    EXPECT_EQ(Calls().releases, 1);
    EXPECT_TRUE(preview.Stop());
    EXPECT_EQ(Calls().releases, 2);
    EXPECT_TRUE(preview.GetPath().empty());
    // A file the plug-in refuses is refused again, not taken for the preview running.
    EXPECT_FALSE(preview.Start(u"\\SDMMC\\broken.mp4", ce::HWND{}));
    // Were the path kept after the first refusal, this call would take it for the running preview
    // and return true. Four inits in all: a, b and the broken file twice.
    EXPECT_FALSE(preview.Start(u"\\SDMMC\\broken.mp4", ce::HWND{}));
    EXPECT_EQ(Calls().inits, 4);
    EXPECT_TRUE(preview.GetPath().empty());
    EXPECT_FALSE(preview.GetFileProperty(u"\\SDMMC\\b.mp4", nullptr));  // no such entry in the double
  });
}

// Uses the plug-in that really decodes, and checks the picture in the window, the properties it
// reports and the absence of sound.
TEST(MediaPreviewTest, PreviewShowsThePictureSilentlyAndTellsTheProperties) {
  EngineDevice dev;
  dev.VideoClip("clip.mp4", 2);
  ASSERT_TRUE(ks::InstallKsPreview(dev.device(), u"\\ShellDisk\\VideoPlayer\\Filters\\ksPreview.dll"));
  dev.Run([&] {
    const ce::HWND window = PlainWindow(160, 120);
    CMediaPreview preview;
    ASSERT_TRUE(preview.IsAvailable());
    ASSERT_TRUE(preview.Start(u"\\SDMMC\\clip.mp4", window));
    // Long enough for a picture to appear, and well inside the two seconds of the clip.
    ce::Sleep(500);
    const auto shown = ce::sim::CaptureWindow(dev.device(), window);
    ASSERT_TRUE(shown.has_value());
    int lit = 0;
    // The mask drops the alpha byte, so an opaque black pixel does not count as lit. More than
    // 9600 of the 19200 pixels must be.
    for (uint32_t p : shown->argb) lit += (p & 0xFFFFFF) != 0 ? 1 : 0;
    EXPECT_GT(lit, 160 * 120 / 2);
    ks::KspFileProperty property{};
    property.size = sizeof property;
    ASSERT_TRUE(preview.GetFileProperty(u"\\SDMMC\\clip.mp4", &property));
    EXPECT_EQ(property.width, 160);
    EXPECT_EQ(property.height, 120);
    EXPECT_NEAR(property.durationMs, 2000, 100);
    // The clip does have sound, so the empty sample log at the end shows muting and not a silent
    // file.
    EXPECT_EQ(property.hasAudio, 1);
    EXPECT_TRUE(preview.Stop());
    ce::DestroyWindow(window);
  });
  EXPECT_TRUE(dev.LoggedSamples().empty());  // muted: nothing reached the audio renderer
}

// ---- Thumbnails ----------------------------------------------------------------------------

struct ThumbnailCalls {
  std::mutex mu;
  std::vector<std::u16string> paths;
  // Atomic because the double reads it after giving up the lock.
  std::atomic<int> delayMs{0};
};
ThumbnailCalls& Thumbs() {
  static ThumbnailCalls calls;
  return calls;
}
// Stands in for the library's thumbnail function. It records the path under the lock but sleeps
// outside it, so a slow thumbnail does not block others who want the lock.
uint32_t FakeGetThumbnail(const char16_t* path, int32_t, int32_t, uint32_t, int32_t frame) {
  {
    std::lock_guard lock(Thumbs().mu);
    Thumbs().paths.push_back(path);
  }
  // Any frame but -1 gets no bitmap, so a thumbnail in the list also shows which frame number the
  // maker passed.
  if (frame != -1) return 0;
  if (Thumbs().delayMs > 0) ce::Sleep(static_cast<ce::DWORD>(Thumbs().delayMs.load()));
  return ce::CreateBitmap(4, 3, 1, 16, nullptr).value;
}

class ThumbnailMakerTest : public ::testing::Test {
 protected:
  ThumbnailMakerTest() {
    ce::sim::InstallModule(
        dev_.device(), u"\\ShellDisk\\VideoPlayer\\Miniframe.Dll",
        ce::sim::ModuleSpec{
            "Miniframe.Dll", nullptr, {{"ksGetThumbnail", reinterpret_cast<ce::FARPROC>(&FakeGetThumbnail)}}});
    // The record outlives a single test, so paths and delay are reset before each one.
    std::lock_guard lock(Thumbs().mu);
    Thumbs().paths.clear();
    Thumbs().delayMs = 0;
  }
  // A list of `count` items named v<i>; every fifth one is a photo.
  static void Fill(CMediaList& list, int count) {
    for (int i = 0; i < count; ++i) {
      auto* item = new CMediaItem(&list);
      item->SetPath(u"\\SDMMC\\v" + test::Wide(std::to_string(i)));
      // Items 4, 9, 14 and so on get type 3, the photos; the rest get type 4.
      item->SetMediaType(i % 5 == 4 ? 3 : 4);
      list.InsertItem(item, -1);
    }
  }
  // Polls every 10 ms for the done message and takes it off the queue, so a second success needs a
  // second message. With a limit of 0 it still looks once.
  static bool Done(ce::HWND window, int maxMs) {
    ce::MSG msg{};
    for (int waited = 0; waited <= maxMs; waited += 10) {
      if (ce::PeekMessage(&msg, window, CThumbnailMaker::kMsgThumbnailsDone, CThumbnailMaker::kMsgThumbnailsDone,
                          ce::PM_REMOVE)) {
        return true;
      }
      ce::Sleep(10);
    }
    return false;
  }
  EngineDevice dev_;
};

// Limits the maker to part of the list, then starts it again after it has finished.
TEST_F(ThumbnailMakerTest, ARangeOfTheListOnlyAndDoneIsPostedAgainAtOnce) {
  dev_.Run([&] {
    const ce::HWND window = PlainWindow(10, 10);
    CMediaList list;
    Fill(list, 30);
    CThumbnailMaker maker;
    ASSERT_TRUE(maker.IsAvailable());
    EXPECT_FALSE(maker.Start(window));  // no list yet
    // False is no failure here: the start below succeeds with this list.
    EXPECT_FALSE(maker.SetSource(&list, 64, 48));
    // Covers items 10 to 14. The last is a photo, so four thumbnails are made.
    maker.SetRange(10, 5);
    ASSERT_TRUE(maker.Start(window));
    ASSERT_TRUE(Done(window, 2000));
    EXPECT_EQ(Thumbs().paths, (std::vector<std::u16string>{u"\\SDMMC\\v10", u"\\SDMMC\\v11", u"\\SDMMC\\v12",
                                                           u"\\SDMMC\\v13"}));  // v14 is a photo
    EXPECT_TRUE(list.GetItem(10)->GetThumbnail());
    EXPECT_FALSE(list.GetItem(9)->GetThumbnail());
    EXPECT_FALSE(list.GetItem(15)->GetThumbnail());
    // Done: a new start posts 1165 at once, without a worker.
    ASSERT_TRUE(maker.Start(window));
    EXPECT_FALSE(maker.IsRunning());
    EXPECT_TRUE(Done(window, 0));
    // Still four paths: the second start asked the library for nothing.
    EXPECT_EQ(Thumbs().paths.size(), 4u);
    ce::DestroyWindow(window);
  });
}

// Pauses the worker in the middle of a slow thumbnail and checks that the call blocks until that
// thumbnail is finished.
TEST_F(ThumbnailMakerTest, PauseWaitsForTheThumbnailBeingMade) {
  Thumbs().delayMs = 400;
  dev_.Run([&] {
    const ce::HWND window = PlainWindow(10, 10);
    CMediaList list;
    Fill(list, 4);
    CThumbnailMaker maker;
    maker.SetSource(&list, 64, 48);
    ASSERT_TRUE(maker.Start(window));
    ce::Sleep(100);  // inside the first thumbnail
    const int64_t before = dev_.device().NowMs();
    EXPECT_TRUE(maker.Pause());
    const int64_t waited = dev_.device().NowMs() - before;
    // Of the 400 ms about 300 remain after the sleep; 250 leaves room for timing, and the wide
    // upper limit for a slow machine.
    EXPECT_GE(waited, 250);
    EXPECT_LE(waited, 3000);
    EXPECT_TRUE(list.GetItem(0)->GetThumbnail());
    EXPECT_TRUE(maker.Stop());
    EXPECT_FALSE(maker.IsRunning());
    EXPECT_FALSE(Done(window, 0));  // stopped, not done
    // Four thumbnails would take 1600 ms, so a worker stopped this early cannot have asked for all
    // of them.
    EXPECT_LT(Thumbs().paths.size(), 4u);
    ce::DestroyWindow(window);
  });
}

TEST_F(ThumbnailMakerTest, WithoutTheLibraryTheWorkerEndsSilently) {
  std::filesystem::remove(dev_.Host("ShellDisk/VideoPlayer/Miniframe.Dll"));
  dev_.Run([&] {
    const ce::HWND window = PlainWindow(10, 10);
    CMediaList list;
    Fill(list, 3);
    CThumbnailMaker maker;
    EXPECT_FALSE(maker.IsAvailable());
    maker.SetSource(&list, 64, 48);
    // Starting succeeds even without the library; the worker then ends without posting the done
    // message.
    ASSERT_TRUE(maker.Start(window));
    // The wait checks that no message comes and also gives the worker time to end before the next
    // line looks.
    EXPECT_FALSE(Done(window, 300));
    EXPECT_FALSE(maker.IsRunning());
    ce::DestroyWindow(window);
  });
}

}  // namespace
}  // namespace kinolet::plugin_wrappers_test
