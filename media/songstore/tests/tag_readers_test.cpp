// The MP3 and WMA tag readers on files made by Debian's id3v2, eyeD3 and ffmpeg, and on
// hand-built bytes for the rules and mended quirks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/sim/device.h"
#include "ce/sim/sample_media.h"
#include "media/songstore/tags/asf_reader.h"
#include "media/songstore/tags/id3_reader.h"
#include "media/songstore/tags/tag_text.h"
#include "media/songstore/tests/tag_fixtures.h"
#include "platform/tests/test_device.h"

namespace songstore {
namespace {

using namespace test;

// Makes texts comparable with the UTF-8 literals of the cases. It encodes one UTF-16 unit at a
// time into one to three bytes, which suffices because the expected texts lie in the BMP, where a
// unit is a whole character.
std::string Utf8(const mfc::CString& s) {
  std::string out;
  for (char16_t c : s.str()) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // For example U+041F (П): 0x41F >> 6 is 0x10, giving 0xD0, and the low six bits 0x1F give
      // 0x9F.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // For example U+65E5 (日) splits into 0x6, 0x17 and 0x25, giving 0xE6 0x97 0xA5.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Holds a reader's result as well as a case's expected result. It stays a plain aggregate so that
// the case tables can write {true, "Title", "Artist", "Album"}.
struct Texts {
  // Kept apart from the texts because a reader may succeed with nothing to show: an ASF header
  // without descriptions gives true and three empty strings.
  bool found;
  std::string title, artist, album;
};

// Runs the ID3 reader over bytes in memory, so rule cases need no file or device. The code page
// matters for ID3v1 texts and for ID3v2 frames of encoding 0; the Unicode encodings do not depend
// on it.
Texts Id3(const std::string& bytes, uint32_t codePage = 1252) {
  MemoryTagSource source(bytes);
  TagTexts t;
  const bool found = ReadId3Tags(source, codePage, t);
  // The texts are passed on even when found is false, so the failing cases also check that no
  // partial text is left behind.
  return {found, Utf8(t.title), Utf8(t.artist), Utf8(t.album)};
}

// The ASF counterpart of Id3. It takes no code page because the ASF texts are UTF-16LE.
Texts Asf(const std::string& bytes) {
  MemoryTagSource source(bytes);
  TagTexts t;
  const bool found = ReadAsfTags(source, t);
  return {found, Utf8(t.title), Utf8(t.artist), Utf8(t.album)};
}

// Uses EXPECT rather than ASSERT, so one run reports each differing field and the calling loop
// goes on to its next case. The label is what tells the cases of a table apart in the output.
void ExpectTexts(const Texts& got, const Texts& want, const std::string& label) {
  EXPECT_EQ(got.found, want.found) << label;
  EXPECT_EQ(got.title, want.title) << label;
  EXPECT_EQ(got.artist, want.artist) << label;
  EXPECT_EQ(got.album, want.album) << label;
}

// GoogleTest builds a new fixture object for each test, so the tests share neither directory nor
// files. The base MP3 is copied or read but not tagged in place, which keeps it free of tags for
// later cases of the same test.
class ToolFixtures : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_.path() / "base.mp3";
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing encoder shows up
    // as this one message and not as a series of tag mismatches.
    ASSERT_TRUE(MakeSilentMp3(base_)) << "ffmpeg with libmp3lame is needed (tools/setup.sh)";
  }
  // A copy of the silent MP3 tagged by the command ("%f" is the file).
  std::string Tagged(const std::string& name, const std::string& command) {
    const auto p = dir_.path() / name;
    // Without an overwrite option copy_file throws when the target exists, so a name can be used
    // once within a test.
    std::filesystem::copy_file(base_, p);
    std::string c = command;
    // Replaces the first "%f" and needs one to be there: with none, find gives npos and replace
    // throws. The single quotes keep a path with spaces together in the shell.
    c.replace(c.find("%f"), 2, "'" + p.string() + "'");
    // ASSERT would not compile here, since it returns without a value and this method returns a
    // string. After a failed command the file is still read and returned.
    EXPECT_EQ(Shell(c), 0) << c;
    return ReadHostFile(p);
  }
  ce::test::TempDir dir_;
  // Set by SetUp, so it is empty until then.
  std::filesystem::path base_;
};

// Checks the reader against tags it had no part in writing. Where a title holds an ampersand the
// expected text has two, because the reader doubles them. In the last case the ID3v1 artist is
// expected beside the ID3v1 title, so the longer ID3v2 texts must not replace either.
TEST_F(ToolFixtures, Id3TagsOfDebianTaggers) {
  // Longer than 127 bytes, the point from which plain and synchsafe sizes are stored differently,
  // so a reader that mixes them up for ID3v2.3 would cut this title.
  const std::string longTitle(300, 'L');
  struct Case {
    // Also becomes the file name, so it must be unique within the table and free of slashes and
    // single quotes.
    const char* label;
    std::string command;
    Texts want;
  } cases[] = {
      {"v1 by id3v2",
       "id3v2 -1 -t 'Rock & Roll' -a 'Artist One' -A 'First Album' %f",
       {true, "Rock && Roll", "Artist One", "First Album"}},
      {"v2.3 by id3v2",
       "id3v2 -2 -t 'Title 23' -a 'Artist 23' -A 'Album 23' %f",
       {true, "Title 23", "Artist 23", "Album 23"}},
      {"v2.3 UTF-16 by eyeD3",
       "eyeD3 --to-v2.3 --encoding utf16 -t 'Титул' -a 'Автор' -A 'Альбом' %f",
       {true, "Титул", "Автор", "Альбом"}},
      {"v2.4 UTF-8 by eyeD3",
       "eyeD3 --to-v2.4 --encoding utf8 -t 'Zürich' -a 'Ärzte' -A 'Öl' %f",
       {true, "Zürich", "Ärzte", "Öl"}},
      {"v2.4 UTF-16 by eyeD3",
       "eyeD3 --to-v2.4 --encoding utf16 -t 'Straße' -a 'Me' -A 'Us' %f",
       {true, "Straße", "Me", "Us"}},
      {"v2.3 title of 300 bytes", "id3v2 -2 -t '" + longTitle + "' %f", {true, longTitle, "", ""}},
      {"v1 wins over a longer v2",
       "id3v2 -1 -t 'Short' -a 'A1' %f && id3v2 -2 -t 'A much longer v2 title' -a 'A2' %f",
       {true, "Short", "A1", ""}},
  };
  for (const Case& c : cases) {
    // Every "%f" is the same file (two taggers may run on it).
    const auto p = dir_.path() / (std::string(c.label) + ".mp3");
    std::filesystem::copy_file(base_, p);
    std::string run = c.command;
    // The search starts from the beginning after each replacement, so the loop ends only if the
    // inserted path does not itself contain "%f".
    for (size_t at; (at = run.find("%f")) != std::string::npos;) run.replace(at, 2, "'" + p.string() + "'");
    ASSERT_EQ(Shell(run), 0) << run;
    ExpectTexts(Id3(ReadHostFile(p)), c.want, c.label);
  }
}

// No Debian tagger writes ID3v2.2: the device's tag maker writes it, ffprobe reads it back as
// the independent reader, and the tag reader must read the same three texts.
TEST_F(ToolFixtures, Id3v22TagAgreesWithFfprobe) {
  const std::vector<uint8_t> tag = ce::sim::Id3v2Tag({u"Tag Twenty-Two", u"Old Tagger", u"Version Two"}, 2);
  const auto p = dir_.path() / "v22.mp3";
  // The tag goes in front of the audio, because an ID3v2 tag is looked for at the start of the
  // file.
  WriteHostFile(p, std::string(tag.begin(), tag.end()) + ReadHostFile(base_));
  const auto out = dir_.path() / "ffprobe.txt";
  // The parentheses matter: Shell appends its own redirection to /dev/null, which then applies to
  // the subshell. Without them it would follow the inner redirection on the same command and win,
  // leaving ffprobe.txt empty.
  ASSERT_EQ(Shell("(ffprobe -v error -show_entries format_tags=title,artist,album -of default=nw=1 '" + p.string() +
                  "' > '" + out.string() + "')"),
            0);
  const std::string probed = ReadHostFile(out);
  // With nw=1 ffprobe prints no section wrappers, just lines such as "TAG:title=...", which can be
  // searched for as they stand.
  for (const char* line : {"TAG:title=Tag Twenty-Two", "TAG:artist=Old Tagger", "TAG:album=Version Two"}) {
    EXPECT_NE(probed.find(line), std::string::npos) << line << " in " << probed;
  }
  ExpectTexts(Id3(ReadHostFile(p)), {true, "Tag Twenty-Two", "Old Tagger", "Version Two"}, "v2.2");
}

// Tags no Debian tagger writes but real files carry: ID3v2.4 unsynchronised by the tag's flag
// and by each frame's flag (UTF-16 with a byte-order mark and a "ÿ", both holding 0xFF), and with
// zlib-compressed frames. ffprobe reads each as the independent reader; the tag reader must agree.
TEST_F(ToolFixtures, Id3v24TagsOfRealTaggersAgreeWithFfprobe) {
  const struct {
    const char* label;
    // In the unsynchronised cases the byte-order mark FF FE is stored as FF 00 FE, and "ÿ" (FF 00
    // in UTF-16LE) as FF 00 00. The inserted zeros must be dropped before decoding, or the units
    // after them shift by one byte.
    std::string tag;
    // Used twice, for ffprobe's lines and for the tag reader. The texts therefore hold no
    // ampersand, which the tag reader would double and ffprobe would not.
    Texts want;
  } cases[] = {
      {"tag unsynchronised",
       Id3v24TagUnsynchronised(u"Whole Tag \u00ff", u"Sync Artist", u"Sync Album"),
       {true, "Whole Tag ÿ", "Sync Artist", "Sync Album"}},
      {"frames unsynchronised",
       Id3v24FrameUnsynchronised(u"Each Frame \u00ff", u"Frame Artist", u"Frame Album"),
       {true, "Each Frame ÿ", "Frame Artist", "Frame Album"}},
      {"frames compressed",
       Id3v24Compressed("Packed Title", "Packed Artist", "Packed Album"),
       {true, "Packed Title", "Packed Artist", "Packed Album"}},
  };
  for (const auto& c : cases) {
    // Puts the label on the ffprobe checks below, whose own messages do not name the case.
    SCOPED_TRACE(c.label);
    const auto p = dir_.path() / (std::string(c.label) + ".mp3");
    WriteHostFile(p, c.tag + ReadHostFile(base_));
    // The same name serves each round, since the shell's redirection truncates the file first.
    const auto out = dir_.path() / "ffprobe.txt";
    ASSERT_EQ(Shell("(ffprobe -v error -show_entries format_tags=title,artist,album -of default=nw=1 '" + p.string() +
                    "' > '" + out.string() + "')"),
              0);
    const std::string probed = ReadHostFile(out);
    for (const std::string& line :
         {"TAG:title=" + c.want.title, "TAG:artist=" + c.want.artist, "TAG:album=" + c.want.album}) {
      EXPECT_NE(probed.find(line), std::string::npos) << line << " in " << probed;
    }
    ExpectTexts(Id3(ReadHostFile(p)), c.want, c.label);
  }
}

// The picture frame holds binary data that must be stepped over by its size, wherever the tagger
// places it among the text frames. No artist is given, so that text must stay empty.
TEST_F(ToolFixtures, CoverPictureIsSkipped) {
  const auto cover = dir_.path() / "cover.png";
  ASSERT_EQ(Shell("ffmpeg -nostdin -y -f lavfi -i color=c=red:s=64x64 -frames:v 1 '" + cover.string() + "'"), 0);
  const std::string bytes = Tagged(
      "cover.mp3", "eyeD3 --to-v2.3 --add-image '" + cover.string() + "':FRONT_COVER -t 'With Cover' -A 'Pics' %f");
  // Proves that the picture was really embedded; otherwise the test could pass without a frame to
  // skip.
  ASSERT_NE(bytes.find("APIC"), std::string::npos);
  ExpectTexts(Id3(bytes), {true, "With Cover", "", "Pics"}, "cover");
}

TEST_F(ToolFixtures, WmaTagsOfFfmpeg) {
  const auto p = dir_.path() / "song.wma";
  // The quotes around the title keep the shell from taking "&" as its background operator. The
  // doubled ampersand expected below shows that the ASF reader follows the same display rule as
  // the ID3 reader.
  ASSERT_EQ(
      Shell("ffmpeg -nostdin -y -f lavfi -i anullsrc=r=8000:cl=mono -t 0.3 -c:a wmav2 -metadata 'title=Wma & Title' "
            "-metadata artist=Ärtist -metadata album='Wma Album' '" +
            p.string() + "'"),
      0);
  ExpectTexts(Asf(ReadHostFile(p)), {true, "Wma && Title", "Ärtist", "Wma Album"}, "wma");
  // An MP3 is no ASF file; a WMA has no ID3 tags.
  EXPECT_FALSE(Asf(ReadHostFile(base_)).found);
  EXPECT_FALSE(Id3(ReadHostFile(p)).found);
}

// Frame sizes count the encoding byte, so "Hello" is given as 6. The two 256-character cases tell
// the size formats apart: 257 is stored as 00 00 01 01 in v2.3, which would read as 129 if taken
// as synchsafe, and as 00 00 02 01 in v2.4, which would read as 513 if taken as a plain number.
TEST(Id3Rules, HandBuiltTags) {
  // Filler that contains neither "ID3" nor "TAG". It separates a tag at the front from a record in
  // the last 128 bytes.
  const std::string audio(200, '\xAA');
  // Fills its field completely, so no zero byte stands between it and the artist; the expected
  // text shows the cut at 30 characters.
  const std::string title30(30, 'T');
  // 3 + 124 + 1 bytes make a full 128-byte record. It is valid, but trimming leaves no text, which
  // is what sends the reader on to the ID3v2 tag.
  std::string allSpaces = "TAG" + std::string(124, ' ') + '\x0C';
  const std::string v2 = Id3v2(3, Frame("TIT2", Be32(6), 0, "Hello"));
  std::string kanji15;
  // Fifteen two-byte characters fill the 30-byte album field, yet the limit is 30 characters after
  // decoding. The text therefore runs on through "1999" and eleven "c": 15 + 4 + 11 = 30.
  for (int i = 0; i < 15; ++i) kanji15 += "\x88\x9F";  // 30 bytes, no zero
  struct Case {
    const char* label;
    // Literals with zero bytes inside are built with an explicit length, because a plain literal
    // would end at the first zero.
    std::string bytes;
    // The same bytes CF F0 E8 E2 E5 F2 spell "Привет" under 1251 and something else under 1252, so
    // the page is part of the case.
    uint32_t codePage;
    Texts want;
  } cases[] = {
      {"v1 title of 30 bytes without zero runs on and is cut back",
       audio + Id3v1(title30, "Art", "Alb"),
       1252,
       {true, title30, "Art", "Alb"}},
      {"v1 all spaces: v2 is read", v2 + audio + allSpaces, 1252, {true, "Hello", "", ""}},
      {"v1 only in the comment: v2 is read",
       v2 + audio + Id3v1("", "", "", "1999comment"),
       1252,
       {true, "Hello", "", ""}},
      {"v1 trailing spaces trimmed", audio + Id3v1("Name   ", "Who  ", "What "), 1252, {true, "Name", "Who", "What"}},
      {"v1 in CP1251", audio + Id3v1("\xCF\xF0\xE8\xE2\xE5\xF2", "", ""), 1251, {true, "Привет", "", ""}},
      {"v1 in CP932", audio + Id3v1("\x93\xFA\x96\x7B", "", ""), 932, {true, "日本", "", ""}},
      {"v1 CP932 album runs on into year and comment, never past the record",
       audio + Id3v1("", "", kanji15, "1999" + std::string(30, 'c')),
       932,
       {true, "", "", "亜亜亜亜亜亜亜亜亜亜亜亜亜亜亜1999ccccccccccc"}},
      {"v2.3 sizes are plain numbers (256)",
       Id3v2(3, Frame("TIT2", Be32(257), 0, std::string(256, 'x'))),
       1252,
       {true, std::string(256, 'x'), "", ""}},
      {"v2.4 sizes are synchsafe (256)",
       Id3v2(4, Frame("TIT2", Synchsafe(257), 0, std::string(256, 'y'))),
       1252,
       {true, std::string(256, 'y'), "", ""}},
      {"v2 encoding 0 uses the shell code page",
       Id3v2(3, Frame("TPE1", Be32(7), 0, "\xCF\xF0\xE8\xE2\xE5\xF2")),
       1251,
       {true, "", "Привет", ""}},
      {"v2 encoding 2 is UTF-16BE",
       Id3v2(4, Frame("TALB", Synchsafe(5), 2, std::string("\x04\x1F\x00!", 4))),
       1252,
       {true, "", "", "П!"}},
      {"v2 encoding 1 without BOM reads little-endian",
       Id3v2(3, Frame("TIT2", Be32(5), 1, std::string("A\0B\0", 4))),
       1252,
       {true, "AB", "", ""}},
      {"v2 first frame kept, a repeat ignored",
       Id3v2(3, Frame("TIT2", Be32(4), 0, "One") + Frame("TIT2", Be32(4), 0, "Two")),
       1252,
       {true, "One", "", ""}},
      {"v2 zero-id frame with a size resynchronises",
       Id3v2(3, std::string("\0", 1) + Frame("TIT2", Be32(4), 0, "Syn")),
       1252,
       {true, "Syn", "", ""}},
      {"v2 padding ends the walk",
       Id3v2(3, std::string(11, '\0') + Frame("TIT2", Be32(4), 0, "Late")),
       1252,
       {false, "", "", ""}},
      {"v2 lower-case id ends the walk",
       Id3v2(3, Frame("tit2", Be32(4), 0, "No") + Frame("TIT2", Be32(4), 0, "Late")),
       1252,
       {false, "", "", ""}},
      {"v2 lowest header flag (undefined): unreadable",
       Id3v2(3, Frame("TIT2", Be32(4), 0, "Flag"), 16, 1),
       1252,
       {false, "", "", ""}},
      {"v2 other frames and APIC are skipped",
       Id3v2(3, Frame("APIC", Be32(9), 0, "image/xx") + Frame("TYER", Be32(5), 0, "2001") +
                    Frame("TALB", Be32(4), 0, "Alb")),
       1252,
       {true, "", "", "Alb"}},
      {"v2 huge frame size is capped at the file's end",
       Id3v2(3, Frame("TIT2", Be32(0x7FFFFFF0), 0, "Cap"), 0),
       1252,
       {true, "Cap", "", ""}},
      {"v2 short frame header ends the walk",
       Id3v2(3, Frame("TIT2", Be32(4), 0, "End") + "TPE", 0),
       1252,
       {true, "End", "", ""}},
      {"v2.2 three-character frames",
       Id3v2(2, Frame22("TT2", 6, 0, "Title") + Frame22("TP1", 7, 0, "Artist") + Frame22("TAL", 6, 0, "Album")),
       1252,
       {true, "Title", "Artist", "Album"}},
      {"v2.2 sizes are three plain bytes (256)",
       Id3v2(2, Frame22("TT2", 257, 0, std::string(256, 'z')) + Frame22("TP1", 3, 0, "Me")),
       1252,
       {true, std::string(256, 'z'), "Me", ""}},
      {"v2.2 PIC, TYE, TCO and TRK are skipped",
       Id3v2(2, Frame22("PIC", 9, 0, std::string("PNG\0pppp", 8)) + Frame22("TYE", 5, 0, "1999") +
                    Frame22("TCO", 5, 0, "(17)") + Frame22("TRK", 4, 0, "3/9") + Frame22("TAL", 4, 0, "Alb")),
       1252,
       {true, "", "", "Alb"}},
      {"v2.2 UTF-16 with a byte-order mark",
       Id3v2(2, Frame22("TT2", 7, 1, std::string("\xFF\xFE\x1F\x04!\0", 6))),
       1252,
       {true, "П!", "", ""}},
      {"v2.2 code page text",
       Id3v2(2, Frame22("TP1", 7, 0, "\xCF\xF0\xE8\xE2\xE5\xF2")),
       1251,
       {true, "", "Привет", ""}},
      {"v2.2 compression flag: unreadable", Id3v2(2, Frame22("TT2", 4, 0, "Zip"), 16, 0x40), 1252, {false, "", "", ""}},
      {"v2.2 padding ends the walk",
       Id3v2(2, std::string(7, '\0') + Frame22("TT2", 5, 0, "Late")),
       1252,
       {false, "", "", ""}},
      {"v2.2 short frame header ends the walk",
       Id3v2(2, Frame22("TT2", 4, 0, "End") + "TP", 0),
       1252,
       {true, "End", "", ""}},
      {"v2.3 four-character names are not read in v2.2",
       Id3v2(2, Frame("TIT2", Be32(4), 0, "No")),
       1252,
       {false, "", "", ""}},
      {"v2.3 unsynchronised tag: frame sizes count the restored bytes",
       Id3v2(3,
             Unsynchronise(Frame("TIT2", Be32(5), 1, std::string("\xFF\xFEO\0", 4)) + Frame("TPE1", Be32(3), 0, "Me")),
             16, 0x80),
       1252,
       {true, "O", "Me", ""}},
      {"v2.3 compressed frame",
       Id3v2(3, "TIT2" + Be32(static_cast<uint32_t>(4 + Zlib(std::string("\0Zip", 4)).size())) +
                    std::string("\0\x80", 2) + Be32(4) + Zlib(std::string("\0Zip", 4))),
       1252,
       {true, "Zip", "", ""}},
      {"v2.4 extended header skipped",
       Id3v2(4, Synchsafe(6) + std::string("\x01\0", 2) + Frame("TIT2", Synchsafe(4), 0, "Ext"), 16, 0x40),
       1252,
       {true, "Ext", "", ""}},
      {"v2.4 encrypted frame skipped, the next one read",
       Id3v2(4, Frame24("TIT2", 0x04, "\x01secret") + Frame24("TPE1", 0, std::string("\0Open", 5))),
       1252,
       {true, "", "Open", ""}},
      {"v2.4 damaged compressed frame: what inflates",
       Id3v2(4, Frame24("TIT2", 0x09, Synchsafe(9) + "not zlib")),
       1252,
       {false, "", "", ""}},
      {"no tag at all", audio, 1252, {false, "", "", ""}},
      {"ampersands doubled", Id3v2(4, Frame("TIT2", Synchsafe(4), 3, "A&B")), 1252, {true, "A&&B", "", ""}},
  };
  // Two zero-byte cases need care. One zero before TIT2 makes the header read as identifier 00
  // "TIT" with size bytes 32 00 00 00; that size is not zero, so the reader goes on and finds the
  // frame. Eleven zeros fill a whole ten-byte header, identifier and size alike, which counts as
  // padding and ends the walk before "Late". In v2.2 the header is six bytes, so seven zeros do
  // the same.
  for (const Case& c : cases) ExpectTexts(Id3(c.bytes, c.codePage), c.want, c.label);
}

TEST(AsfRules, HandBuiltHeaders) {
  const std::string album = Le16(static_cast<uint16_t>(2 * 14)) + Utf16Le(u"WM/AlbumTitle") + std::string(2, '\0');
  // Builds one entry of the extended description: name length, name, type, value length, value.
  // Lengths are in bytes and the name's includes its two-byte terminator, so "WM/AlbumTitle"
  // counts (13 + 1) * 2 = 28.
  auto attribute = [](std::u16string_view name, uint16_t type, const std::string& value) {
    const std::string n = Utf16Le(name) + std::string(2, '\0');
    // The value is stored as given, so the caller decides on a terminator. "Odd" plus "Z" gives 7
    // bytes: three characters and a lone byte that must not show up in the text.
    return Le16(static_cast<uint16_t>(n.size())) + n + Le16(type) + Le16(static_cast<uint16_t>(value.size())) + value;
  };
  // The leading count must match the number of entries. The year is a four-byte number (D1 07 00
  // 00 is 2001) that has to be skipped by its length, and the lower-case name must not be taken
  // for the album, since names are matched by case.
  const std::string extended =
      AsfObject(AsfExtendedGuid(), Le16(3) + attribute(u"WM/Year", 3, std::string("\xD1\x07\0\0", 4)) +
                                       attribute(u"wm/albumtitle", 0, Utf16Le(u"Wrong")) +
                                       attribute(u"WM/AlbumTitle", 0, Utf16Le(u"Right") + std::string("\0\0", 2)));
  struct Case {
    const char* label;
    std::string bytes;
    // Found is true once the header could be walked, even without texts. It is false for a foreign
    // file, a header object cut short, or data that ends inside a description.
    Texts want;
  } cases[] = {
      {"content and extended description",
       AsfFile(AsfContent(u"Tit", u"Auth") + extended),
       {true, "Tit", "Auth", "Right"}},
      {"header without descriptions", AsfFile(AsfObject(AsfGuid(1, 2, 3, "12345678"), "xx")), {true, "", "", ""}},
      {"object under 24 bytes ends the walk",
       AsfFile(AsfGuid(1, 2, 3, "12345678") + Le64(8) + AsfContent(u"Never", u"")),
       {true, "", "", ""}},
      {"value without two zero bytes ends at the value",
       AsfFile(AsfObject(AsfExtendedGuid(), Le16(1) + attribute(u"WM/AlbumTitle", 0, Utf16Le(u"Odd") + "Z"))),
       {true, "", "", "Odd"}},
      {"short read inside the content description",
       AsfHeaderGuid() + Le64(100) + std::string("\x01\0\0\0\x01\x02", 6) + AsfContentGuid() + Le64(60) + Le16(40) +
           std::string(10, 'x') + std::string(100, 'P'),
       {false, "", "", ""}},
      {"not an ASF file", std::string(100, 'x'), {false, "", "", ""}},
      {"header object cut short", AsfHeaderGuid() + Le64(30), {false, "", "", ""}},
  };
  // An object of size 8 is smaller than its own 24-byte header, so the walk stops there and
  // "Never" stays unread. In the short-read case the title length is 40 and the "x" bytes fill the
  // other four lengths with 0x7878, or 30840. The author then runs far past the 100 "P" bytes, and
  // not even the title may be kept.
  for (const Case& c : cases) ExpectTexts(Asf(c.bytes), c.want, c.label);
}

// Covers the path-based entry points, which open files through the simulated device instead of
// taking bytes. The files are written on the host side before the device process runs.
TEST(TagFiles, ReadersOpenDeviceFilesByPath) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  // The device sees this host directory as \SDMMC. The ID3v1 record must come last, since it is
  // looked for at the end of the file.
  WriteHostFile(device.FileSystemRoot() / "SDMMC" / "a.mp3", std::string(200, 'x') + Id3v1("T", "A", "B"));
  WriteHostFile(device.FileSystemRoot() / "SDMMC" / "b.wma", AsfFile(AsfContent(u"W", u"X")));
  device.NewProcess(u"tags")->Run([] {
    // Filled beforehand so that an output left untouched by a reader is noticed.
    mfc::CString title = u"stale", artist = u"stale", album = u"stale";
    EXPECT_TRUE(GetId3Tags(title, artist, album, u"\\SDMMC\\a.mp3", 1252));
    EXPECT_EQ(title, u"T");
    // Path and name differ in case from the file on the host, so this also checks that device
    // paths ignore case.
    EXPECT_TRUE(GetWmaTags(title, artist, album, u"\\sdmmc\\B.WMA"));
    EXPECT_EQ(artist, u"X");
    EXPECT_FALSE(GetId3Tags(title, artist, album, u"\\SDMMC\\missing.mp3", 1252));
    // The artist still held "X" from the WMA file, so this shows that a failed open clears the
    // outputs and a previous song's texts cannot linger.
    EXPECT_TRUE(title.IsEmpty() && artist.IsEmpty() && album.IsEmpty());
    EXPECT_FALSE(GetWmaTags(title, artist, album, u"\\SDMMC\\missing.wma"));
  });
}

// The argument is an index from 0 to 29, not a Windows language identifier. The neighbouring
// indices 24 to 27 have four different pages, so a table shifted by one entry would fail here.
TEST(TagText, CodePageOfEveryLanguage) {
  EXPECT_EQ(CodePageOfLanguage(0), 1252u);
  EXPECT_EQ(CodePageOfLanguage(11), 1253u);
  EXPECT_EQ(CodePageOfLanguage(16), 1251u);
  EXPECT_EQ(CodePageOfLanguage(24), 932u);
  EXPECT_EQ(CodePageOfLanguage(25), 950u);
  EXPECT_EQ(CodePageOfLanguage(26), 936u);
  EXPECT_EQ(CodePageOfLanguage(27), 874u);
  EXPECT_EQ(CodePageOfLanguage(30), 1252u);                        // outside 0..29: index 0
  // Byte 0x80 is the euro sign in 1252. Byte 0x81 has no character there and becomes U+0081, which
  // Utf8 writes as C2 81.
  EXPECT_EQ(Utf8(DecodeCodePage(1252, "\x80\x81")), "€\xC2\x81");  // an undefined byte keeps its number
}

}  // namespace
}  // namespace songstore
