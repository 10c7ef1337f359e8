// A small device image for the library's tests: picture sheets, ImageTable.xml,
// LayoutTable.xml and StringTable2.xml in "\ShellDisk\Shell\resources", the library's module
// file, and processes that run as programs of that folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_shell/lumguilib/lumgui_module.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "ce/sim/screen.h"

namespace lumgui_test {

// The test screen is 240 x 160: a background, a button, a five-row list, a list view, a
// caption and a key pad whose letter keys are 16 x 16.
inline constexpr int kScreenW = 240;
// The BG entry of kImageTable repeats the screen size as the text "240,160", so a change here has
// to be made there by hand too.
inline constexpr int kScreenH = 160;

// Size gives one item's width and height, and point is where the item starts inside its sheet, so
// the three states of a w-wide picture lie at 0, w and 2w, the way Sheet() paints them. BG plus
// nine sheets of three items makes 28 items, the count that tables_test.cpp expects. BG stays
// first because the tests read bitmap 0.
inline constexpr char kImageTable[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ImageTable>
  <Bitmap src="bg.png" size="240,160"><Item id="BG" point="0,0"/></Bitmap>
  <Bitmap src="btn48x20.png" size="48,20">
    <Item id="BTN_N" point="0,0"/><Item id="BTN_P" point="48,0"/><Item id="BTN_D" point="96,0"/>
  </Bitmap>
  <Bitmap src="row100x16.png" size="100,16">
    <Item id="ROW_N" point="0,0"/><Item id="ROW_P" point="100,0"/><Item id="ROW_D" point="200,0"/>
  </Bitmap>
  <Bitmap src="key16.png" size="16,16"><Item id="K16_N" point="0,0"/><Item id="K16_P" point="16,0"/><Item id="K16_D" point="32,0"/></Bitmap>
  <Bitmap src="key32.png" size="32,16"><Item id="K32_N" point="0,0"/><Item id="K32_P" point="32,0"/><Item id="K32_D" point="64,0"/></Bitmap>
  <Bitmap src="key14.png" size="14,16"><Item id="K14_N" point="0,0"/><Item id="K14_P" point="14,0"/><Item id="K14_D" point="28,0"/></Bitmap>
  <Bitmap src="key28.png" size="28,16"><Item id="K28_N" point="0,0"/><Item id="K28_P" point="28,0"/><Item id="K28_D" point="56,0"/></Bitmap>
  <Bitmap src="key18.png" size="18,16"><Item id="K18_N" point="0,0"/><Item id="K18_P" point="18,0"/><Item id="K18_D" point="36,0"/></Bitmap>
  <Bitmap src="key36.png" size="36,16"><Item id="K36_N" point="0,0"/><Item id="K36_P" point="36,0"/><Item id="K36_D" point="72,0"/></Bitmap>
  <Bitmap src="key42.png" size="42,16"><Item id="K42_N" point="0,0"/><Item id="K42_P" point="42,0"/><Item id="K42_D" point="84,0"/></Bitmap>
</ImageTable>
)";

// A rgn is left, top, width, height: BTN_NEXT's "8,8,48,20" covers x 8 to 56 and y 8 to 28. Fonts
// and row templates stand before the entries that name them. The B2S and S2B keys take a pressed
// or disabled picture as their normal one, which sets them apart from letter keys in a screenshot.
// Moving a control here also moves the tap points and golden areas in screen_test.cpp.
inline constexpr char kLayoutTable[] = R"(<?xml version="1.0" encoding="utf-8"?>
<LayoutTable>
  <Group name="fonts">
    <font name="FNT_16" size="16" face="Tahoma" textcolor="FFFFFF" downcolor="00FFFF" disablecolor="808080"/>
    <font name="FNT_DARK" size="16" face="Tahoma" textcolor="000000" downcolor="FFFFFF" disablecolor="A0A0A0"/>
  </Group>
  <Group name="rows">
    <button name="ROW_ITEM" rgn="8,32,100,16" img="ROW_N" img_down="ROW_P" img_disable="ROW_D" font="FNT_DARK" align="0"/>
  </Group>
  <Group name="keys">
    <button name="BTN_ITEM_PAD32" rgn="0,0,16,16" img="K16_N" img_down="K16_P" img_disable="K16_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_58X36_123" rgn="0,0,16,16" img="K16_N" img_down="K16_P" img_disable="K16_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_58X36_LTA" rgn="0,0,16,16" img="K16_N" img_down="K16_P" img_disable="K16_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_58X36_SYM" rgn="0,0,16,16" img="K16_N" img_down="K16_P" img_disable="K16_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_58X36_B2S" rgn="0,0,16,16" img="K16_P" img_down="K16_N" img_disable="K16_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_58X36_S2B" rgn="0,0,16,16" img="K16_D" img_down="K16_N" img_disable="K16_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_116X36_SPC" rgn="0,0,32,16" img="K32_N" img_down="K32_P" img_disable="K32_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_PAD36" rgn="0,0,14,16" img="K14_N" img_down="K14_P" img_disable="K14_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_52X36_ABC" rgn="0,0,14,16" img="K14_N" img_down="K14_P" img_disable="K14_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_52X36_B2S" rgn="0,0,14,16" img="K14_P" img_down="K14_N" img_disable="K14_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_52X36_S2B" rgn="0,0,14,16" img="K14_D" img_down="K14_N" img_disable="K14_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_104X36_SPC" rgn="0,0,28,16" img="K28_N" img_down="K28_P" img_disable="K28_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_PAD28" rgn="0,0,18,16" img="K18_N" img_down="K18_P" img_disable="K18_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_67X36_ABC" rgn="0,0,18,16" img="K18_N" img_down="K18_P" img_disable="K18_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_134X36_SPC" rgn="0,0,36,16" img="K36_N" img_down="K36_P" img_disable="K36_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_PAD16" rgn="0,0,42,16" img="K42_N" img_down="K42_P" img_disable="K42_D" font="FNT_DARK"/>
    <button name="BTN_ITEM_116X36_ABC" rgn="0,0,42,16" img="K42_N" img_down="K42_P" img_disable="K42_D" font="FNT_DARK"/>
    <button name="BTN_DIAL_PAD_ITEM" rgn="0,0,32,16" img="K32_N" img_down="K32_P" img_disable="K32_D" font="FNT_DARK"/>
    <button name="BTN_DIAL_PAD_BK_SPC" rgn="0,0,32,16" img="K32_P" img_down="K32_N" img_disable="K32_D" font="FNT_DARK"/>
    <button name="CELL" rgn="0,0,50,16" img="ROW_N" img_down="ROW_P" img_disable="ROW_D" font="FNT_DARK"/>
  </Group>
  <Group name="screen">
    <button name="BTN_NEXT" rgn="8,8,48,20" text="TXT_NEXT" img="BTN_N" img_down="BTN_P" img_disable="BTN_D" font="FNT_16"/>
    <listbox name="LIST_ROWS" rgn="8,32,100,16" count="5" listitem="ROW_ITEM"/>
    <listview name="VIEW_TEXT" rgn="116,8,116,64" textrgn="4,0,108,64" align="0" font="FNT_16"/>
    <static name="CAPTION_TYPED" rgn="8,120,96,16" align="0" font="FNT_16"/>
    <static name="CAPTION_TITLE" rgn="64,8,48,20" text="TXT_TITLE" font="FNT_16" bottom="true"/>
    <listitems name="GRID_CELLS" rgn="0,0,100,96" listitem="CELL"/>
  </Group>
</LayoutTable>
)";

// TXT_NEXT stays first, since tests expect it at index 0. KEYPAD_CONTENTS uses the language tags
// as slots for character sets instead of translations: capitals under ENG, lower case under FRA,
// digits and a point under DEU. An ampersand or a less-than sign in a text needs its XML escape,
// as in TXT_TITLE. The raw string ends at the first closing parenthesis followed by a double
// quote, so no text may hold that pair.
inline constexpr char kStringTable[] = R"(<?xml version="1.0" encoding="utf-8"?>
<StringTable>
  <Text name="TXT_NEXT"><ENG>Next</ENG><DEU>Weiter</DEU></Text>
  <Text name="TXT_TITLE"><ENG>A&amp;B</ENG></Text>
  <Text name="TXT_EMPTY_DEU"><ENG>English</ENG><DEU></DEU></Text>
  <Text name="TXT_ODD_TAG"><ENG>first</ENG><XYZ>replaced</XYZ></Text>
  <Text name="KEYPAD_CONTENTS"><ENG>ABCDEFGHIJKLMNOPQRSTUVWXYZ</ENG><FRA>abcdefghijklmnopqrstuvwxyz</FRA><DEU>1234567890.</DEU><ITA>ABCDEFGHIJKLMNOPQRSTUVWXYZ01234</ITA><ESP>abcdefghijklmnopqrstuvwxyz01234</ESP><NLD>!"#$%()*+,-./:;=?@[]_{}~</NLD></Text>
</StringTable>
)";

// Channels are not masked, so each argument has to lie in 0 to 255 or it spills into its
// neighbour. Argb(255, 40, 160, 60) gives 0xFF28A03C.
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// A sheet of three items (normal, pressed, disabled) of w x h: a frame of the darker shade
// around a face, with the four corner pixels transparent and a half-transparent frame.
inline ce::sim::Image Sheet(int w, int h, uint32_t normal, uint32_t pressed, uint32_t disabled) {
  // The three items lie side by side in one picture, so a 48 x 20 item needs a sheet of 144 x 20,
  // or 2880 pixels.
  ce::sim::Image image{3 * w, h, std::vector<uint32_t>(static_cast<size_t>(3 * w * h))};
  // This order has to match the points in kImageTable: normal at 0, pressed at w, disabled at 2w.
  const uint32_t faces[3] = {normal, pressed, disabled};
  for (int i = 0; i < 3; ++i) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
        // The frame test is true for the corners as well, which is why the corner colour is set
        // after the frame colour.
        const bool frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        uint32_t c = faces[i];
        // The masks clear the top bit of each colour channel and the old alpha, then alpha becomes
        // 0x80. The pressed key face (60, 120, 250) turns into 0x803C787A: 60 and 120 keep their
        // value because they are below 128, while 250 becomes 122.
        if (frame) c = (c & 0x00FFFFFFu & 0x007F7F7Fu) | 0x80000000u;
        // Zero is alpha 0, so whatever lies under the picture shows at the corner; the drawing
        // test reads its red surface there.
        if (corner) c = 0;
        // A row is 3 * w pixels long and item i starts i * w into it. With w = 16, pixel (0, 1) of
        // the pressed item is at 1 * 48 + 16 = 64.
        image.argb[static_cast<size_t>(y * 3 * w + i * w + x)] = c;
      }
    }
  }
  return image;
}

inline ce::sim::Image Background() {
  ce::sim::Image image{kScreenW, kScreenH, std::vector<uint32_t>(static_cast<size_t>(kScreenW * kScreenH))};
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) {
      // Squares of 8 x 8 alternate in both directions: (0, 0) has sum 0 and is dark, (8, 0) has
      // sum 1 and is light, (8, 8) has sum 2 and is dark again. A control that paints its
      // background from the wrong place breaks this pattern in the screenshots, unless it is off
      // by a whole period.
      const bool dark = ((x / 8) + (y / 8)) % 2 == 0;
      image.argb[static_cast<size_t>(y * kScreenW + x)] = dark ? Argb(255, 30, 40, 70) : Argb(255, 40, 55, 90);
    }
  }
  return image;
}

// Host path of the folder that guest code knows as "\ShellDisk\Shell".
inline std::filesystem::path ShellFolder(ce::sim::Device& device) {
  return device.FileSystemRoot() / "ShellDisk" / "Shell";
}

// Replaces a file that exists already, which lets a test call WriteFixture first and then put its
// own table in place. Binary mode and the string's stored length keep each byte as given, zero
// bytes included, as the UTF-16 table needs. The stream is a temporary, so the file is closed when
// the statement ends.
inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

struct FixtureFiles {
  // False leaves out ImageTable.xml alone; the pictures and the other two tables are still
  // written.
  bool imageTable = true;
};

// Writes the resources and installs the library as "\ShellDisk\Shell\LumGuiLib.dll".
inline void WriteFixture(ce::sim::Device& device, FixtureFiles files = {}) {
  const std::filesystem::path resources = ShellFolder(device) / "resources";
  // The pictures are written before the first WriteText call, so the folder has to be made here.
  std::filesystem::create_directories(resources);
  std::string error;
  // Here w and h are the size of one item, a third of the sheet's width; file name and size have
  // to agree with the Bitmap entry in kImageTable.
  struct SheetSpec {
    const char* file;
    int w, h;
    uint32_t n, p, d;
  };
  const SheetSpec sheets[] = {
      {"btn48x20.png", 48, 20, Argb(255, 40, 160, 60), Argb(255, 10, 80, 20), Argb(255, 128, 128, 128)},
      {"row100x16.png", 100, 16, Argb(255, 220, 220, 220), Argb(255, 250, 210, 60), Argb(255, 150, 150, 150)},
      {"key16.png", 16, 16, Argb(255, 250, 250, 250), Argb(255, 60, 120, 250), Argb(255, 140, 140, 140)},
      {"key32.png", 32, 16, Argb(255, 230, 230, 250), Argb(255, 60, 120, 250), Argb(255, 140, 140, 140)},
      {"key14.png", 14, 16, Argb(255, 250, 240, 220), Argb(255, 60, 120, 250), Argb(255, 140, 140, 140)},
      {"key28.png", 28, 16, Argb(255, 250, 240, 220), Argb(255, 60, 120, 250), Argb(255, 140, 140, 140)},
      {"key18.png", 18, 16, Argb(255, 230, 250, 230), Argb(255, 60, 120, 250), Argb(255, 140, 140, 140)},
      {"key36.png", 36, 16, Argb(255, 230, 250, 230), Argb(255, 60, 120, 250), Argb(255, 140, 140, 140)},
      {"key42.png", 42, 16, Argb(255, 250, 230, 230), Argb(255, 60, 120, 250), Argb(255, 140, 140, 140)},
  };
  for (const SheetSpec& s : sheets) ce::sim::WritePng(resources / s.file, Sheet(s.w, s.h, s.n, s.p, s.d), &error);
  ce::sim::WritePng(resources / "bg.png", Background(), &error);
  // A test that wants another table overwrites the file after WriteFixture and before its first
  // process loads the library, since loading is what reads the tables.
  if (files.imageTable) WriteText(resources / "ImageTable.xml", kImageTable);
  WriteText(resources / "LayoutTable.xml", kLayoutTable);
  WriteText(resources / "StringTable2.xml", kStringTable);
  LumGuiLib_Install(device, u"\\ShellDisk\\Shell\\LumGuiLib.dll");
}

// A process that runs as a program of the shell folder.
inline std::shared_ptr<ce::sim::Process> ShellProgram(ce::sim::Device& device, const std::u16string& name) {
  auto process = device.NewProcess(name);
  // The tests load the library by its bare file name. The program path puts the process in the
  // folder where the library is installed, so the name can be found there.
  ce::sim::SetProgramPath(*process, u"\\ShellDisk\\Shell\\" + name);
  return process;
}

}  // namespace lumgui_test
