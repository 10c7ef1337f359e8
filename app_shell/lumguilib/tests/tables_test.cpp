// The shared image table across guest processes, and the image, layout and string tables.
#include <gtest/gtest.h>

#include <string>

#include "app_shell/lumguilib/image_table.h"
#include "app_shell/lumguilib/lum_button.h"
#include "app_shell/lumguilib/lum_list_box.h"
#include "app_shell/lumguilib/lumgui_process.h"
#include "app_shell/lumguilib/lumgui_tables.h"
#include "app_shell/lumguilib/tests/lumgui_fixture.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "platform/tests/test_device.h"

namespace {

using lumgui_test::ShellProgram;
using lumgui_test::WriteFixture;
using lumgui_test::WriteText;

// The device starts without the fixture. A test that loads the library first writes the files it
// needs, since the tables are read during loading.
class TablesTest : public ::testing::Test {
 protected:
  TablesTest() : device_(ce::test::Options(dir_)) {}

  // What a process sees of the shared table right after it loaded the library.
  struct Seen {
    ce::HMODULE module;
    uint32_t bitmap0 = 0;
    int32_t state = -1;
    int32_t refs = -1;
    int items = -1;
    int64_t loadMs = -1;
  };
  // Loads the library inside process p and reads the shared table at once. The ASSERT leaves only
  // the lambda, so after a failed load the fields behind it keep their -1 or 0.
  Seen Load(ce::sim::Process& p) {
    Seen seen;
    p.Run([&] {
      const ce::DWORD before = ce::GetTickCount();
      seen.module = ce::LoadLibrary(u"LumGuiLib.dll");
      seen.loadMs = ce::GetTickCount() - before;
      ASSERT_TRUE(seen.module);
      // The tables belong to the current process, so this lookup has to run inside p.Run, as does
      // the one in SharedOf.
      SharedImageTable& shared = CurrentLumGuiTables()->images.Shared();
      seen.bitmap0 = LumGetImage(0).value;
      seen.state = shared.loadState.load();
      seen.refs = shared.refCount.load();
      seen.items = shared.itemCount;
    });
    return seen;
  }
  SharedImageTable* SharedOf(ce::sim::Process& p) {
    SharedImageTable* shared = nullptr;
    p.Run([&] { shared = &CurrentLumGuiTables()->images.Shared(); });
    return shared;  // one block per device: it stays after the process lets the library go
  }

  ce::test::TempDir dir_;
  ce::sim::Device device_;
};

TEST_F(TablesTest, ProcessesShareTheDecodedBitmapsAndTheLastOneReleasesThem) {
  WriteFixture(device_);
  auto a = ShellProgram(device_, u"Phonedeck.exe");
  auto b = ShellProgram(device_, u"Contacts.exe");
  const Seen sa = Load(*a);
  // Taken while the first process still holds the library, because the lookup goes through that
  // process's tables. The pointer is then used to watch the count after both processes have let
  // go.
  SharedImageTable* shared = SharedOf(*a);
  const Seen sb = Load(*b);
  EXPECT_EQ(sa.refs, 1);
  EXPECT_EQ(sb.refs, 2);
  EXPECT_EQ(sb.state, kImageReady);
  EXPECT_NE(sa.bitmap0, 0u);
  EXPECT_EQ(sa.bitmap0, sb.bitmap0) << "the second process draws with the first one's bitmap";
  EXPECT_EQ(sa.items, 28);
  EXPECT_EQ(sb.items, 28);

  // The count goes down as the processes let the library go; the last one frees the bitmaps.
  a->Run([&] { ce::FreeLibrary(sa.module); });
  // The process that decoded the pictures leaves first, yet count 1 and state ready show that the
  // bitmaps belong to the shared table and outlive their loader.
  EXPECT_EQ(shared->refCount.load(), 1);
  EXPECT_EQ(shared->loadState.load(), kImageReady);
  b->Run([&] { EXPECT_EQ(LumGetImage(0).value, sa.bitmap0) << "still there for the second process"; });
  b->Run([&] { ce::FreeLibrary(sb.module); });
  EXPECT_EQ(shared->refCount.load(), 0);
  EXPECT_EQ(shared->loadState.load(), kImageNotLoaded);
  EXPECT_EQ(shared->bitmapCount, 0);
  // GetObjectType returns 0 for a handle that no longer names a GDI object, so this tells a
  // deleted bitmap from one that has merely been dropped from the table.
  b->Run([&] { EXPECT_EQ(ce::GetObjectType(ce::HGDIOBJ{sa.bitmap0}), 0u) << "bitmap deleted"; });

  // A process that starts after both ended decodes the images afresh.
  auto c = ShellProgram(device_, u"Callbar.exe");
  const Seen sc = Load(*c);
  EXPECT_EQ(sc.refs, 1);
  EXPECT_EQ(sc.state, kImageReady);
  EXPECT_EQ(sc.items, 28);
  EXPECT_NE(sc.bitmap0, 0u);
  EXPECT_NE(sc.bitmap0, sa.bitmap0);
  c->Run([&] { EXPECT_EQ(ce::GetObjectType(ce::HGDIOBJ{sc.bitmap0}), ce::OBJ_BITMAP); });
}

// Loads the library and then sleeps without end, so it does not reach a FreeLibrary call. Its
// share can be given back only by the clean-up that follows when the process is ended from
// outside.
int HolderMain(ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
  if (!ce::LoadLibrary(u"LumGuiLib.dll")) return 1;
  ce::Sleep(ce::INFINITE);
  return 0;
}

TEST_F(TablesTest, AProgramThatIsEndedReleasesItsShare) {
  WriteFixture(device_);
  ASSERT_TRUE(ce::sim::InstallProgram(device_, u"\\ShellDisk\\Shell\\Holder.exe", {"Holder.exe", &HolderMain}));
  auto b = ShellProgram(device_, u"Contacts.exe");
  b->Run([] {
    ce::PROCESS_INFORMATION info{};
    ASSERT_TRUE(
        ce::CreateProcess(u"Holder.exe", nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &info));
    // Gives Holder.exe time to start and load the library, so that it is the one that decodes the
    // pictures and this process comes second, with count 2.
    ce::Sleep(1000);
    ASSERT_TRUE(ce::LoadLibrary(u"LumGuiLib.dll"));
    const SharedImageTable& shared = CurrentLumGuiTables()->images.Shared();
    EXPECT_EQ(shared.refCount.load(), 2);
    const ce::HBITMAP first = LumGetImage(0);
    ce::TerminateProcess(info.hProcess, 0);
    // TerminateProcess may return before the process is gone, so the count is read only after the
    // handle is signalled.
    EXPECT_EQ(ce::WaitForSingleObject(info.hProcess, 5000), ce::WAIT_OBJECT_0);
    EXPECT_EQ(shared.refCount.load(), 1);
    EXPECT_EQ(LumGetImage(0), first) << "still drawable after the loader ended";
    EXPECT_EQ(ce::GetObjectType(first), ce::OBJ_BITMAP);
    ce::CloseHandle(info.hProcess);
    ce::CloseHandle(info.hThread);
  });
}

TEST_F(TablesTest, MissingImageTableLetsTheNextProcessLoadAtOnce) {
  WriteFixture(device_, {.imageTable = false});
  auto a = ShellProgram(device_, u"Phonedeck.exe");
  auto b = ShellProgram(device_, u"Contacts.exe");
  const Seen sa = Load(*a);
  EXPECT_EQ(sa.state, kImageReady);
  EXPECT_EQ(sa.items, 0);
  const Seen sb = Load(*b);
  // One poll would add 100 ms. A missing table therefore has to leave the state at ready with no
  // items, and not at loading, or later processes would wait.
  EXPECT_EQ(sb.loadMs, 0) << "no poll for a load that will never finish";
  EXPECT_EQ(sb.items, 0);
  b->Run([] {
    EXPECT_EQ(LumImageNameToIndex(u"BG"), -1);
    EXPECT_FALSE(LumGetImage(0));
    EXPECT_NE(LumLayoutGetItem(u"BTN_NEXT"), nullptr) << "the other tables still load";
    EXPECT_STREQ(reinterpret_cast<const char*>(LumGetTextByName(u"TXT_NEXT", 0)),
                 reinterpret_cast<const char*>(u"Next"));
  });
}

TEST_F(TablesTest, ALaterProcessWaitsForTheLoaderToFinish) {
  auto p = ShellProgram(device_, u"Contacts.exe");
  p->Run([] {
    // A hand-made block plays the part of the device's shared table, so this test needs neither
    // the fixture files nor the loaded library. Count 1 with state loading is what a second
    // process finds while the first one is still decoding.
    SharedImageTable shared{};
    shared.refCount = 1;
    shared.loadState = kImageLoading;  // another process is decoding
    const ce::HANDLE thread = ce::CreateThread(
        nullptr, 0,
        [](ce::LPVOID table) -> ce::DWORD {
          ce::Sleep(750);
          static_cast<SharedImageTable*>(table)->loadState.store(kImageReady);
          return 0;
        },
        &shared, 0, nullptr);
    const ce::DWORD start = ce::GetTickCount();
    CImageTable view(shared, u"\\ShellDisk\\Shell\\");
    view.Attach();
    const ce::DWORD waited = ce::GetTickCount() - start;
    EXPECT_GE(waited, 750u);
    // With a poll every 100 ms, the polls up to 700 ms still see loading and the one at 800 ms is
    // the first to see ready after the change at 750 ms. The upper bound of 850 leaves room for
    // that one late poll and no more.
    EXPECT_LE(waited, 850u) << "polls every 100 ms";
    // A process that found a load under way must not become the loader itself, or it would decode
    // the pictures a second time.
    EXPECT_FALSE(view.IsLoader());
    EXPECT_EQ(shared.refCount.load(), 2);
    // The thread writes to the local block, so it has to end before the block goes out of scope.
    ce::WaitForSingleObject(thread, ce::INFINITE);
    ce::CloseHandle(thread);
    view.Detach();
    // Only this view's share is given back; the count of 1 set at the start stands for the other
    // process and remains.
    EXPECT_EQ(shared.refCount.load(), 1);
  });
}

// Image items: names up to 63 characters, the first of equal names, drawing with and without
// alpha, and more items than the table holds.
TEST_F(TablesTest, ImageItemsNamesLimitsAndDrawing) {
  WriteFixture(device_);
  const std::string name63(63, 'N'), name64(64, 'L');
  // The table is built to reach several limits at once: names of 63 and 64 characters, one name in
  // two sheets, over 300 items and a picture file that does not exist.
  std::string items = "<ImageTable><A src=\"key16.png\" size=\"16,16\">";
  items += "<I id=\"" + name63 + "\" point=\"0,0\"/><I id=\"" + name64 + "\" point=\"0,0\"/>";
  items += "<I id=\"TWICE\" point=\"16,0\"/></A><B src=\"key16.png\" size=\"8,8\"><I id=\"TWICE\" point=\"0,0\"/>";
  // These 300 items alone exceed the 256 places of the table, whatever the entries before them
  // take up.
  for (int i = 0; i < 300; ++i) items += "<I id=\"X" + std::to_string(i) + "\" point=\"0,0\"/>";
  items += "</B><C src=\"missing.png\" size=\"4,4\"><I id=\"LOST\" point=\"0,0\"/></C></ImageTable>";
  WriteText(lumgui_test::ShellFolder(device_) / "resources" / "ImageTable.xml", items);
  auto p = ShellProgram(device_, u"Phonedeck.exe");
  p->Run([&] {
    ASSERT_TRUE(ce::LoadLibrary(u"LumGuiLib.dll"));
    const SharedImageTable& shared = CurrentLumGuiTables()->images.Shared();
    EXPECT_EQ(shared.itemCount, 256) << "the rest skipped";
    // Both existing sheets name key16.png and still count as two bitmaps, one for each element.
    EXPECT_EQ(shared.bitmapCount, 2) << "the missing file is no bitmap";
    EXPECT_EQ(LumImageNameToIndex(std::u16string(name63.begin(), name63.end()).c_str()), 0);
    EXPECT_EQ(LumImageNameToIndex(std::u16string(name64.begin(), name64.end()).c_str()), -1);
    // Index 1 shows two things: the 64-character name took no place after the 63-character one at
    // 0, and the first TWICE wins over the second.
    EXPECT_EQ(LumImageNameToIndex(u"TWICE"), 1);
    EXPECT_EQ(LumImageNameToIndex(u"LOST"), -1);
    EXPECT_EQ(LumImageNameToIndex(u""), -1);
    // X0 belongs to the second sheet element, so its bitmap is number 1. The numbers here count
    // bitmaps, not items, which is why 2 is already out of range.
    EXPECT_EQ(LumGetImageByName(u"X0"), LumGetImage(1));
    EXPECT_FALSE(LumGetImage(2));
    EXPECT_FALSE(LumGetImage(-1));

    // The pressed key face (blue, frame half transparent) over a red surface.
    const ce::HDC screen = ce::GetDC(nullptr);
    const ce::HDC dc = ce::CreateCompatibleDC(screen);
    // The bitmap is made to match the screen DC and not the new memory DC, which starts with a
    // monochrome bitmap and would yield another monochrome one.
    const ce::HBITMAP surface = ce::CreateCompatibleBitmap(screen, 64, 16);
    ce::SelectObject(dc, surface);
    const ce::HBRUSH red = ce::CreateSolidBrush(ce::RGB(255, 0, 0));
    const ce::RECT all{0, 0, 64, 16};
    ce::FillRect(dc, &all, red);
    // Source coordinates are those of the sheet: x 16 to 32 is the pressed item of key16.png. The
    // destination below is 32 wide, twice that, so copying and stretching give different pixels.
    const mfc::CRect src(16, 0, 32, 16);
    const mfc::CRect wide(32, 0, 64, 16);
    LumImageDraw(dc, 1, true, nullptr, nullptr);  // TWICE: the pressed face at (0, 0)
    LumImageDraw(dc, 1, false, &wide, &src);      // a plain copy does not stretch
    EXPECT_EQ(ce::GetPixel(dc, 8, 8), ce::RGB(60, 120, 250));
    EXPECT_EQ(ce::GetPixel(dc, 0, 0), ce::RGB(255, 0, 0)) << "transparent corner";
    EXPECT_NE(ce::GetPixel(dc, 0, 8), ce::RGB(255, 0, 0)) << "half-transparent frame blends";
    EXPECT_NE(ce::GetPixel(dc, 0, 8), ce::RGB(30, 60, 125));
    // Destination x 40 lies 8 pixels into the wide rectangle. A copy without stretching reads
    // sheet x 16 + 8 = 24, still inside the pressed item.
    EXPECT_EQ(ce::GetPixel(dc, 40, 8), ce::RGB(60, 120, 250));
    // Destination x 56 lies 24 pixels in, so the copy reads sheet x 16 + 24 = 40, which is in the
    // disabled item (32 to 48) and grey.
    EXPECT_EQ(ce::GetPixel(dc, 56, 8), ce::RGB(140, 140, 140)) << "a copy takes the destination's size from the sheet";
    LumImageDraw(dc, 1, true, &wide, &src);  // blending stretches to the destination
    // Stretched to double width, 24 pixels in maps to 12 in the source, sheet x 28, so the pressed
    // face shows here as well.
    EXPECT_EQ(ce::GetPixel(dc, 56, 8), ce::RGB(60, 120, 250));
    LumImageDraw(dc, 9999, true, nullptr, nullptr);  // out of range: nothing
    LumImageDraw(dc, -1, true, nullptr, nullptr);
    ce::DeleteObject(red);
    // The DC goes before its bitmap, because a bitmap that is still selected into a DC cannot be
    // deleted.
    ce::DeleteDC(dc);
    ce::DeleteObject(surface);
    ce::ReleaseDC(nullptr, screen);
  });
}

TEST_F(TablesTest, TextsByNameIndexAndLanguage) {
  WriteFixture(device_);
  auto p = ShellProgram(device_, u"Phonedeck.exe");
  p->Run([&] {
    ASSERT_TRUE(ce::LoadLibrary(u"LumGuiLib.dll"));
    // Turns a null result into readable text, so a failed comparison prints it and no string is
    // built from a null pointer.
    auto text = [](const char16_t* t) { return t ? std::u16string(t) : std::u16string(u"(null)"); };
    const int next = LumTextNameToIndex(u"TXT_NEXT");
    EXPECT_EQ(next, 0);
    EXPECT_EQ(LumTextNameToIndex(u"NO_SUCH"), -1);
    EXPECT_EQ(text(LumGetText(next, 2)), u"Weiter");
    EXPECT_EQ(text(LumGetText(next, 1)), u"Next") << "no French: English";
    EXPECT_EQ(text(LumGetText(next, 30)), u"(null)");
    // Of the negative language numbers, -1 has a meaning, the language set for the shell; -2 has
    // none and gives null.
    EXPECT_EQ(text(LumGetText(next, -2)), u"(null)");
    EXPECT_EQ(text(LumGetText(99, 0)), u"(null)");
    EXPECT_EQ(text(LumGetText(-1, 0)), u"(null)");
    EXPECT_EQ(text(LumGetTextByName(u"TXT_EMPTY_DEU", 2)), u"English") << "empty translation";
    EXPECT_EQ(text(LumGetTextByName(u"TXT_ODD_TAG", 0)), u"replaced") << "an unknown tag counts as ENG";
    EXPECT_EQ(text(LumGetTextByName(u"TXT_TITLE", 0)), u"A&B");
    EXPECT_EQ(text(LumGetTextByName(u"NO_SUCH", 0)), u"(null)");

    // Has to run before the registry value is written below, as it checks the fallback to language
    // 0.
    EXPECT_EQ(text(LumGetText(next, -1)), u"Next") << "no shell language set: 0";
    ce::HKEY key;
    ASSERT_EQ(
        ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", 0, nullptr, 0, 0, nullptr, &key, nullptr),
        ce::ERROR_SUCCESS);
    const ce::DWORD german = 2;
    ce::RegSetValueEx(key, u"ShellLang", 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&german), 4);
    ce::RegCloseKey(key);
    // The same call in the same process now gives the German text without loading the tables
    // again, so the language is looked up when a text is asked for and not kept from loading.
    EXPECT_EQ(text(LumGetText(next, -1)), u"Weiter");
    EXPECT_FALSE(LumStringTableInitialize()) << "each table loads once per process";
  });
}

TEST_F(TablesTest, LayoutTemplatesAndTheirLimits) {
  WriteFixture(device_);
  // Each entry tests one rule: a repeated name, row counts below and above the limits, references
  // to templates and fonts that do not exist, an unknown element and an element without a name.
  // The filler entries and the two closing groups are added below.
  std::string layout = R"(<LayoutTable>
    <G name="a"><font name="F" size="12" textcolor="FF" edge="TRUE"/>
      <button name="B" rgn="1,2,30,40" font="F" text="TXT_NEXT" img="BTN_N" img_down="BTN_P"/>
      <button name="B" rgn="9,9,9,9"/>
      <listbox name="L0" rgn="0,0,10,10" count="0" listitem="B"/>
      <listbox name="L9" rgn="0,0,10,10" count="9" listitem="B"/>
      <listbox name="LN" rgn="0,0,10,10" count="-3" listitem="NOPE"/>
      <listitems name="NOCELL" rgn="0,0,10,10"/>
      <static name="S" font="NOPE"/><unknown name="U"/><static rgn="1,1,1,1"/>)";
  for (int i = 0; i < 300; ++i) layout += "<static name=\"S" + std::to_string(i) + "\"/>";
  layout += R"(</G><G><static name="AFTER"/></G><G name="late"><static name="LATER"/></G></LayoutTable>)";
  WriteText(lumgui_test::ShellFolder(device_) / "resources" / "LayoutTable.xml", layout);
  auto p = ShellProgram(device_, u"Phonedeck.exe");
  p->Run([&] {
    ASSERT_TRUE(ce::LoadLibrary(u"LumGuiLib.dll"));
    // The 300 filler entries run the table into its limit of 256.
    EXPECT_EQ(CurrentLumGuiTables()->layout.Count(), 256);
    // The cast gives null both for a missing name and for an item of another type, so the check
    // that follows covers the two cases.
    const auto* font = dynamic_cast<const CLumFont*>(LumLayoutGetItem(u"F"));
    ASSERT_NE(font, nullptr);
    // A colour value keeps red in its lowest byte, so the short text "FF" sets red and leaves
    // green and blue at 0.
    EXPECT_EQ(font->m_crText, 0x000000FFu) << "hexadecimal FF is pure red";
    EXPECT_FALSE(font->m_bEdge) << "only the exact text true";
    EXPECT_EQ(font->m_strFace, u"Arial");
    const auto* button = dynamic_cast<const CLumButton*>(LumLayoutGetItem(u"B"));
    ASSERT_NE(button, nullptr);
    // The region "1,2,30,40" is position and size, so the right edge is 1 + 30 = 31 and the bottom
    // edge 2 + 40 = 42.
    EXPECT_EQ(button->m_rect, mfc::CRect(1, 2, 31, 42)) << "the first of two templates of one name";
    // The text area counts from the button's own corner, and without a textrgn it covers the whole
    // 30 x 40 button.
    EXPECT_EQ(button->m_textRect, mfc::CRect(0, 0, 30, 40));
    EXPECT_EQ(button->m_font.m_nSize, 12);
    // The text name has become an index into the string table, where TXT_NEXT is the first entry.
    EXPECT_EQ(button->m_nTextId, 0);
    EXPECT_EQ(button->m_nImgNormal, LumImageNameToIndex(u"BTN_N"));
    // The template gives no img_disable, and -1 stands for no picture, the same value that a
    // failed name lookup returns.
    EXPECT_EQ(button->m_nImgDisable, -1);
    EXPECT_EQ(button->m_byState, 0) << "a button template starts hidden";
    const auto* none = dynamic_cast<const CLumListBox*>(LumLayoutGetItem(u"L0"));
    const auto* many = dynamic_cast<const CLumListBox*>(LumLayoutGetItem(u"L9"));
    const auto* missing = dynamic_cast<const CLumListBox*>(LumLayoutGetItem(u"LN"));
    ASSERT_TRUE(none && many && missing);
    // Row counts are held between 1 and 5: here 0 becomes 1, while 9 becomes 5 and -3 becomes 1
    // below.
    EXPECT_EQ(none->GetRowCount(), 1);
    EXPECT_EQ(many->GetRowCount(), 5);
    // The list's own region "0,0,10,10" gives way to the row template's place and size: five rows
    // of 40 starting at y 2 end at 2 + 5 * 40 = 202.
    EXPECT_EQ(many->m_rect, mfc::CRect(1, 2, 31, 202)) << "five rows of the row template";
    EXPECT_EQ(missing->GetRowCount(), 1);
    EXPECT_EQ(LumLayoutGetItem(u"NOCELL"), nullptr) << "a cell grid needs its cell template";
    const auto* s = dynamic_cast<const CLumCtl*>(LumLayoutGetItem(u"S"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_font.m_nSize, 20) << "an unknown font leaves the default";
    // A static item starts visible and takes no input, unlike a button template, which starts with
    // state 0.
    EXPECT_EQ(s->m_byState, LUMCTL_VISIBLE | LUMCTL_NOINPUT);
    EXPECT_EQ(LumLayoutGetItem(u"U"), nullptr);
    EXPECT_EQ(LumLayoutGetItem(u"AFTER"), nullptr) << "a group without a name ends the file";
    EXPECT_EQ(LumLayoutGetItem(u"LATER"), nullptr);
    EXPECT_EQ(LumLayoutGetItem(u"NO_SUCH"), nullptr);
  });
}

TEST_F(TablesTest, Utf16StringTableWithAccents) {
  WriteFixture(device_);
  // The leading U+FEFF becomes the bytes FF FE in the file, the mark of little-endian UTF-16.
  const std::u16string xml =
      u"\uFEFF<StringTable><T name=\"SIZE\"><ENG>Size</ENG><DEU>Gr\u00F6\u00DFe</DEU></T></StringTable>";
  std::string bytes;
  // Each unit is written low byte first, so U+00F6 becomes F6 00. Both bytes are appended as
  // characters with a length, which keeps the zero bytes that a C string would end at.
  for (const char16_t c : xml) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  WriteText(lumgui_test::ShellFolder(device_) / "resources" / "StringTable2.xml", bytes);
  auto p = ShellProgram(device_, u"Phonedeck.exe");
  p->Run([] {
    ASSERT_TRUE(ce::LoadLibrary(u"LumGuiLib.dll"));
    const char16_t* text = LumGetTextByName(u"SIZE", 2);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"Gr\u00F6\u00DFe");
  });
}

// An item whose far edge runs past the int range ends at the range's edge, and drawing it
// draws what lies inside the sheet.
TEST_F(TablesTest, ImageItemsPastTheIntRangeEndAtItsEdge) {
  WriteFixture(device_);
  WriteText(lumgui_test::ShellFolder(device_) / "resources" / "ImageTable.xml",
            "<ImageTable><A src=\"key16.png\" size=\"2147483647,16\"><I id=\"FAR\" point=\"2147483647,0\"/>"
            "<I id=\"NEAR\" point=\"-2147483648,-2147483648\"/></A></ImageTable>");
  auto p = ShellProgram(device_, u"Phonedeck.exe");
  p->Run([&] {
    ASSERT_TRUE(ce::LoadLibrary(u"LumGuiLib.dll"));
    const CImageTable& table = CurrentLumGuiTables()->images;
    ce::RECT far{}, near{};
    ASSERT_TRUE(table.GetItemRect(LumImageNameToIndex(u"FAR"), &far));
    ASSERT_TRUE(table.GetItemRect(LumImageNameToIndex(u"NEAR"), &near));
    // FAR starts at the largest int and is 2147483647 wide. Adding the two would overflow, so the
    // right edge stays at the largest int and the item has no width.
    EXPECT_EQ(far.left, 2147483647);
    EXPECT_EQ(far.right, 2147483647);
    EXPECT_EQ(far.bottom, 16);
    // NEAR shows that an extreme start alone changes nothing: -2147483648 + 2147483647 = -1 fits
    // into an int, so the edge is the plain sum.
    EXPECT_EQ(near.right, -1);
    EXPECT_EQ(near.bottom, -2147483648 + 16);
    const ce::HDC screen = ce::GetDC(nullptr);
    const ce::HDC dc = ce::CreateCompatibleDC(screen);
    const ce::HBITMAP surface = ce::CreateCompatibleBitmap(screen, 16, 16);
    ce::SelectObject(dc, surface);
    // Neither rectangle meets the 48 x 16 sheet: FAR begins beyond its right edge and NEAR ends at
    // -1. The two calls have nothing to draw and only need to return, once as a plain copy and
    // once with blending.
    LumImageDrawByName(dc, u"FAR", false, nullptr, nullptr);
    LumImageDrawByName(dc, u"NEAR", true, nullptr, nullptr);
    ce::DeleteDC(dc);
    ce::DeleteObject(surface);
    ce::ReleaseDC(nullptr, screen);
  });
}

}  // namespace
