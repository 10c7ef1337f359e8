// The INI reader and writer on UTF-16 and 8-bit files of a device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_shell/lumapilib/profile/profile.h"
#include "ce/dialogs.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "ce/sim/message_boxes.h"
#include "ce/sim/storage.h"

namespace {

constexpr int kIdOk = 1;

enum class Encoding { Utf16, Ansi };

// Starts with the byte order mark FF FE and then stores each unit low byte first, so U+20AC
// becomes AC 20.
std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Windows-1252 for the characters the fixtures use.
std::string AnsiBytes(const std::u16string& text) {
  // The euro sign needs its own case because its code, U+20AC, does not fit a byte. For é (U+00E9)
  // the plain cast already gives the right byte, 0xE9. Another character above U+00FF would
  // silently lose its high byte.
  std::string bytes;
  for (char16_t c : text) bytes.push_back(c == u'€' ? '\x80' : static_cast<char>(c));
  return bytes;
}

std::string Encode(Encoding e, const std::u16string& text) {
  return e == Encoding::Utf16 ? Utf16Bytes(text) : AnsiBytes(text);
}

// Gives each test a fresh device in its own host folder and one guest process to run in. TEST_P
// bodies run once per encoding and pass their text through Encode(GetParam(), ...).
class ProfileTest : public ::testing::TestWithParam<Encoding> {
 protected:
  void SetUp() override {
    // Process id and object address together keep test programs that run at the same time out of
    // each other's folders. A folder left by an earlier run is removed first.
    root_ = std::filesystem::temp_directory_path() /
            ("profile_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::remove_all(root_);
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    device_ = std::make_unique<ce::sim::Device>(opt);
    app_ = device_->NewProcess(u"app");
    // A box that no test announced with Expect() ends up here and fails the test, so a test that
    // works on a missing file has to announce its boxes first.
    boxes_ = std::make_unique<ce::sim::MessageBoxScript>(*device_, [](const ce::sim::MessageBoxRecord& r) {
      ADD_FAILURE() << "unexpected message box";
      (void)r;
    });
    // One level at a time, because CreateDirectory makes only the last part of a path.
    In([] {
      ce::CreateDirectory(u"\\ShellDisk", nullptr);
      ce::CreateDirectory(u"\\ShellDisk\\Shell", nullptr);
    });
  }
  // The order matters: the box script and the guest process depend on the device, so they end
  // first, and the folder goes last because the device keeps its files there.
  void TearDown() override {
    boxes_.reset();
    app_->Terminate(0);
    device_.reset();
    std::filesystem::remove_all(root_);
  }

  // Runs `fn` inside the guest process and returns when it is done, so lambdas may capture locals
  // of the test by reference. The ce:: file calls and the Profile functions are made through here.
  void In(std::function<void()> fn) { app_->Run(std::move(fn)); }

  // Replaces the whole file if it exists. A failed ASSERT leaves only the lambda: the failure is
  // recorded, but the calling test goes on.
  void WriteFile(const std::u16string& path, const std::string& bytes) {
    In([&] {
      ce::HANDLE f = ce::CreateFile(path.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(f, ce::INVALID_HANDLE_VALUE);
      ce::DWORD n = 0;
      ce::WriteFile(f, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &n, nullptr);
      ce::CloseHandle(f);
    });
  }

  // Returns the raw bytes, with any byte order mark, so that comparisons also cover the encoding.
  // If the file cannot be opened, the test is marked as failed and the result is empty.
  std::string ReadFile(const std::u16string& path) {
    std::string bytes;
    In([&] {
      ce::HANDLE f =
          ce::CreateFile(path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(f, ce::INVALID_HANDLE_VALUE) << "missing file";
      char buffer[4096];
      ce::DWORD n = 0;
      while (ce::ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
      ce::CloseHandle(f);
    });
    return bytes;
  }

  // Also true for a folder of that name, since only the existence of attributes is checked.
  bool Exists(const std::u16string& path) {
    bool exists = false;
    In([&] { exists = ce::GetFileAttributes(path.c_str()) != ce::INVALID_FILE_ATTRIBUTES; });
    return exists;
  }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> app_;
  std::unique_ptr<ce::sim::MessageBoxScript> boxes_;
};

constexpr const char16_t* kIni = u"\\ShellDisk\\Shell\\ZUVovud.ini";

// Longer than the 260 characters most read cases allow, so its cases give their own sizes: 400 to
// get all of it and 10 to see it cut.
const std::u16string kLongValue(300, u'x');

// Line ends of every kind: CR LF, LF, CR, and a last line without one.
std::u16string ReadFixture() {
  // Many lines here are traps that a row of ReadsValuesAsTheFormatSays relies on, such as the
  // repeated [Initial] at the end and the trailing blank after "[initial]". [Keys] and [Empty]
  // serve ListsKeyNamesWithTerminators. Changing a line means checking both tests.
  return u"; model configuration\r\n"
         u"[Initial]\r\n"
         u"FmUSA = 1\n"
         u"   Quoted =  \"  spaced value  \"  \r\n"
         u"OneQuote=\"\r"
         u"Empty=\r\n"
         u"Long=" +
         kLongValue +
         u"\r\n"
         u"Dup=first\r\n"
         u"Dup=second\r\n"
         u"NoSeparatorLine\r\n"
         u" = noKey\r\n"
         u"\t;Commented=1\r\n"
         u"\r\n"
         u"[initial] \r\n"
         u"Hidden=1\r\n"
         u"[Navigation]\r\n"
         u"ResetPath=\\MyFlashDisk\\Navi\\reset.exe\r\n"
         u"Caf\u00e9=\u00e9\u20ac\r\n"
         u"[Odd}\r\n"
         u"k=v\r\n"
         u"[Keys]\r\n"
         u"a=1\r\n"
         u"; between\r\n"
         u"bc = 2\r\n"
         u"[Empty]\r\n"
         u"[Initial]\r\n"
         u"Later=2";
}

// One look-up, tried with both read functions. `expected` is the text from ProfileGetString,
// default included, while `queryResult` leaves the default out: for "OneQuote" they are "d" and 0.
struct ReadCase {
  const char16_t* section;
  const char16_t* key;
  const char16_t* defaultText;
  uint32_t size;
  std::u16string expected;
  uint32_t queryResult;  // of ProfileQueryString
};

TEST_P(ProfileTest, ReadsValuesAsTheFormatSays) {
  WriteFile(kIni, Encode(GetParam(), ReadFixture()));
  // Defaults are cut like values: with size 5, "long default" yields "long", four characters and
  // the terminator.
  const std::vector<ReadCase> cases = {
      {u"initial", u"fmusa", nullptr, 260, u"1", 1},                   // case ignored, blanks around '='
      {u"Initial", u"Quoted", nullptr, 260, u"  spaced value  ", 16},  // one pair of quotes removed
      {u"Initial", u"OneQuote", u"d", 260, u"d", 0},                   // a lone quote is empty
      {u"Initial", u"Empty", u"def", 260, u"def", 0},                  // empty counts as missing
      {u"Initial", u"Long", nullptr, 400, kLongValue, 300},
      {u"Initial", u"Long", nullptr, 10, std::u16string(9, u'x'), 9},  // cut to size - 1
      {u"Initial", u"Dup", nullptr, 260, u"first", 5},                 // the first line wins
      {u"Initial", u"NoSeparatorLine", u"-", 260, u"-", 0},
      {u"Initial", u"Commented", u"-", 260, u"-", 0},
      {u"Initial", u"Hidden", u"-", 260, u"-", 0},  // "[initial] " ends the section, names nothing
      {u"Initial", u"Later", u"-", 260, u"-", 0},   // only the first section of a name
      {u"Navigation", u"ResetPath", nullptr, 260, u"\\MyFlashDisk\\Navi\\reset.exe", 27},
      {u"NAVIGATION", u"caf\u00c9", nullptr, 260, u"\u00e9\u20ac", 2},  // code-page text
      {u"Odd", u"k", nullptr, 260, u"v", 1},                            // the closing character is not examined
      {u"Missing", u"FmUSA", u"dflt", 260, u"dflt", 0},
      {u"Initial", u"Missing", nullptr, 260, u"", 0},
      {u"Initial", u"Missing", u"long default", 5, u"long", 0},
  };
  In([&] {
    for (const ReadCase& c : cases) {
      SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)).c_str());
      // The '#' filling keeps a call that writes nothing from passing on zeros already there, and
      // the second fill keeps ProfileGetString from passing on what ProfileQueryString left.
      std::vector<ce::WCHAR> buffer(c.size, u'#');
      EXPECT_EQ(ProfileQueryString(c.section, c.key, buffer.data(), c.size, kIni), c.queryResult);
      std::fill(buffer.begin(), buffer.end(), u'#');
      const ce::DWORD n = ProfileGetString(c.section, c.key, c.defaultText, buffer.data(), c.size, kIni);
      EXPECT_EQ(std::u16string(buffer.data()), c.expected);
      // The length excludes the terminator, and it counts a default just like a value found in the
      // file.
      EXPECT_EQ(n, c.expected.size());
    }
  });
}

TEST_P(ProfileTest, ListsKeyNamesWithTerminators) {
  WriteFile(kIni, Encode(GetParam(), ReadFixture()));
  In([&] {
    ce::WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The count takes in each name with its terminator but not the final extra one: "a" and "bc"
    // make 2 + 3 = 5. The comment line between the two keys is not listed.
    EXPECT_EQ(ProfileQueryString(u"Keys", nullptr, buffer, 64, kIni), 5u);
    EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"a\0bc\0\0", 6));

    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(ProfileQueryString(u"Empty", nullptr, buffer, 64, kIni), 1u);  // no names: two terminators
    // Both positions held '#', so both terminators were really written, although only one of them
    // is counted.
    EXPECT_EQ(std::u16string(buffer, 2), std::u16string(u"\0\0", 2));

    // Cut so that the list still ends with two terminators inside the buffer.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // Five characters hold "a", its terminator, a cut "b" and two terminators; the last is not
    // counted, which gives 4. The '#' at index 5 shows that nothing was written past the given
    // size.
    EXPECT_EQ(ProfileQueryString(u"Keys", nullptr, buffer, 5, kIni), 4u);
    EXPECT_EQ(std::u16string(buffer, 5), std::u16string(u"a\0b\0\0", 5));
    EXPECT_EQ(buffer[5], u'#');
  });
}

TEST_P(ProfileTest, RewriteReplacesOneLineAndKeepsEveryOtherByteForByte) {
  // The 300-character line sits before the changed one, so a rewrite that shortens long lines
  // would show up in the comparison.
  const std::u16string before = u"; header comment\r\n[Initial]\r\nFmUSA=0\r\nLong=" + kLongValue +
                                u"\r\n[Calibration]\r\nCalData=1,2,3\r\nOther=x\r\n[Tail]\r\nz=1\r\n";
  const std::u16string after = u"; header comment\r\n[Initial]\r\nFmUSA=0\r\nLong=" + kLongValue +
                               u"\r\n[Calibration]\r\nCalData=9,8,7\r\nOther=x\r\n[Tail]\r\nz=1\r\n";
  WriteFile(kIni, Encode(GetParam(), before));
  // Section and key are found whatever their case. The header keeps the spelling of the file, but
  // the key line is written anew with the spelling passed in.
  In([&] { EXPECT_EQ(ProfileWriteString(u"calibration", u"caldata", u"9,8,7", kIni), 1); });
  // The key's own spelling in the file is the caller's now; here it is the same.
  std::u16string expected = after;
  // Swaps just the seven letters of the name, since the value in `after` is already the new one.
  expected.replace(expected.find(u"CalData"), 7, u"caldata");
  EXPECT_EQ(ReadFile(kIni), Encode(GetParam(), expected));
  EXPECT_FALSE(Exists(std::u16string(kIni) + u".tmp"));
}

TEST_P(ProfileTest, WritesAddKeysAndSectionsAndDeleteThem) {
  // The comment and the blank line belong to [A] and have to outlive it, as they are neither its
  // header nor its keys.
  const std::u16string text = u"[A]\r\n; keep me\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n";
  WriteFile(kIni, Encode(GetParam(), text));
  // The calls build on one another, so their order counts. "new=4" goes in after "y=2" and
  // disappears again when [A] is deleted; [B] loses its only key but keeps its header; [C] stays
  // at the end.
  In([&] {
    EXPECT_EQ(ProfileWriteString(u"A", u"new", u"4", kIni), 1);      // at the end of its section
    EXPECT_EQ(ProfileWriteString(u"C", u"c", u"\"q\"", kIni), 1);    // a new section at the end
    EXPECT_EQ(ProfileWriteString(u"B", u"z", nullptr, kIni), 1);     // deletes the key
    EXPECT_EQ(ProfileWriteString(u"A", nullptr, nullptr, kIni), 1);  // deletes header and keys, keeps comments
    EXPECT_EQ(ProfileWriteString(nullptr, u"k", u"v", kIni), 1);     // nothing to do
    // A missing file name is a failure, unlike the missing section above, which counts as success.
    EXPECT_EQ(ProfileWriteString(u"A", u"k", u"v", nullptr), 0);
  });
  const std::u16string expected = u"; keep me\r\n\r\n[B]\r\n[C]\r\nc=\"q\"\r\n";
  EXPECT_EQ(ReadFile(kIni), Encode(GetParam(), expected));
  // Quotes are stored as given and removed on reading, so c="q" comes back as a single character.
  In([&] {
    ce::WCHAR buffer[16];
    EXPECT_EQ(ProfileGetString(u"C", u"c", nullptr, buffer, 16, kIni), 1u);
    EXPECT_EQ(std::u16string(buffer), u"q");
  });
}

TEST_P(ProfileTest, ARomFileIsRefusedAndStaysAsItWas) {
  const std::string bytes = Encode(GetParam(), u"[Initial]\r\nFmUSA=1\r\n");
  // The file has to be written before it is placed in ROM, because from then on writes to it are
  // refused.
  WriteFile(u"\\Windows\\Model.ini", bytes);
  ASSERT_TRUE(ce::sim::PlaceInRom(*device_, u"\\Windows\\Model.ini"));
  In([&] {
    EXPECT_EQ(ProfileWriteString(u"Initial", u"FmUSA", u"0", u"Model.ini"), 0);  // a bare name is in \windows
    ce::WCHAR buffer[8];
    EXPECT_EQ(ProfileGetString(u"Initial", u"FmUSA", nullptr, buffer, 8, u"Model.ini"), 1u);
    EXPECT_EQ(std::u16string(buffer), u"1");
  });
  // Reads by full path what the calls above reached by bare name, and compares all bytes, so even
  // a partial write would be seen.
  EXPECT_EQ(ReadFile(u"\\Windows\\Model.ini"), bytes);
  EXPECT_FALSE(Exists(u"\\Windows\\Model.ini.tmp"));
}

// The generator ends the test names in Utf16 or Ansi instead of a bare index.
INSTANTIATE_TEST_SUITE_P(BothEncodings, ProfileTest, ::testing::Values(Encoding::Utf16, Encoding::Ansi),
                         [](const auto& info) { return info.param == Encoding::Utf16 ? "Utf16" : "Ansi"; });

using ProfileFiles = ProfileTest;

// The tests of this suite are plain TEST_F and have no parameter, so they must not call
// GetParam(); their files are written as 8-bit text.
TEST_F(ProfileFiles, AMissingFileShowsTheBoxReadsTheDefaultAndIsCreatedAsAnsiOnWrite) {
  // One answer for each call that meets the missing file: the read, then the write. The count of
  // boxes shown is checked below, so a call that showed none would also fail.
  boxes_->Expect(kIdOk);
  boxes_->Expect(kIdOk);
  In([&] {
    ce::WCHAR buffer[16];
    EXPECT_EQ(ProfileGetString(u"Initial", u"FmUSA", u"2", buffer, 16, kIni), 1u);
    EXPECT_EQ(std::u16string(buffer), u"2");
    EXPECT_EQ(ProfileWriteString(u"Calibration", u"CalData", u"1 2 3", kIni), 1);
  });
  const auto shown = boxes_->Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, u"CreateFile failed on INI file");
  // No byte order mark comes first, which makes the new file an 8-bit one.
  EXPECT_EQ(ReadFile(kIni), "[Calibration]\r\nCalData=1 2 3\r\n");
}

TEST_F(ProfileFiles, EmptyFilesSizeZeroAndAnUncreatableTemporaryFileChangeNothing) {
  WriteFile(kIni, "");
  In([&] {
    ce::WCHAR buffer[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(ProfileQueryString(u"Initial", u"FmUSA", buffer, 4, kIni), 0u);
    // With size 0 there is no room even for a terminator, so the buffer must keep its '#'. The
    // same call with size 4 then delivers the default.
    EXPECT_EQ(ProfileGetString(u"Initial", u"FmUSA", u"7", buffer, 0, kIni), 0u);  // size 0: nothing written
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(ProfileGetString(u"Initial", u"FmUSA", u"7", buffer, 4, kIni), 1u);
  });
  WriteFile(kIni, "[A]\r\nx=1\r\n");
  // A folder that already has the temporary file's name makes creating that file fail, so the
  // write has to give up before it touches the real one.
  In([&] { ASSERT_TRUE(ce::CreateDirectory((std::u16string(kIni) + u".tmp").c_str(), nullptr)); });
  In([&] { EXPECT_EQ(ProfileWriteString(u"A", u"x", u"2", kIni), 0); });  // nothing written: a failure
  EXPECT_EQ(ReadFile(kIni), "[A]\r\nx=1\r\n");
}

// A disk that fills while the rewrite is written: the file keeps every line it had and the call
// reports the failure.
TEST_F(ProfileFiles, AWriteThatFailsLeavesTheFileAsItWas) {
  const std::string before = "[A]\r\nx=1\r\n[B]\r\ny=" + std::string(3000, 'y') + "\r\n";
  WriteFile(kIni, before);
  // The temporary file lands on a full device.
  const std::filesystem::path temp = device_->FileSystemRoot() / "ShellDisk" / "Shell" / "ZUVovud.ini.tmp";
  // On Linux /dev/full can be opened, but writing to it fails for lack of space. The error
  // therefore comes after the temporary file was opened, a later point than in the test with the
  // folder.
  std::filesystem::create_symlink("/dev/full", temp);
  In([&] { EXPECT_EQ(ProfileWriteString(u"A", u"x", u"2", kIni), 0); });
  EXPECT_EQ(ReadFile(kIni), before);
  // Removes the link itself, not the device it points to, and does no harm if the failed write has
  // already deleted it.
  std::filesystem::remove(temp);
  In([&] { EXPECT_EQ(ProfileWriteString(u"A", u"x", u"2", kIni), 1); });  // room again
  // The first 13 characters reach just past the next header: 3 for [A], 2 for its line end, 3 for
  // x=2, 2 for its line end and 3 for [B].
  EXPECT_EQ(ReadFile(kIni).substr(0, 13), "[A]\r\nx=2\r\n[B]");
}

// The finished rewrite takes the file's place in one step: the old file's bytes are never
// rewritten in place, so a card that fills at that moment cannot leave the file cut short. A
// second name for the old file shows it untouched; no temporary file is left.
TEST_F(ProfileFiles, AFinishedRewriteReplacesTheFileInOneStep) {
  const std::string before = "[A]\r\nx=1\r\n[B]\r\ny=" + std::string(3000, 'y') + "\r\n";
  WriteFile(kIni, before);
  const std::filesystem::path folder = device_->FileSystemRoot() / "ShellDisk" / "Shell";
  // Both names share the same data on disk. Rewriting in place would change old.bin as well;
  // putting a new file under the old name leaves old.bin with the former bytes.
  std::filesystem::create_hard_link(folder / "ZUVovud.ini", folder / "old.bin");
  In([&] { EXPECT_EQ(ProfileWriteString(u"A", u"x", u"2", kIni), 1); });
  EXPECT_EQ(ReadFile(kIni).substr(0, 13), "[A]\r\nx=2\r\n[B]");
  EXPECT_EQ(ReadFile(u"\\ShellDisk\\Shell\\old.bin"), before);
  EXPECT_FALSE(std::filesystem::exists(folder / "ZUVovud.ini.tmp"));
}

}  // namespace
