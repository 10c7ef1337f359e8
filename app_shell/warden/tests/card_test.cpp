// The storage card's autorun check, over headers made here.
#include <cstring>

#include "app_shell/shellcommon/crc16.h"
#include "app_shell/warden/autorun_header.h"
#include "app_shell/warden/tests/shell_test_device.h"
#include "ce/sim/power.h"
#include "ce/sim/storage.h"

namespace shelltest::card_test {
namespace {

// The bytes cycle through seven values from fill on, 'P' to 'V' by default. '!' is not among them,
// so a case that writes it at 511 or 520 really changes the program.
std::string ProgramBytes(size_t size, char fill = 'P') {
  std::string p(size, fill);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<char>(fill + i % 7);
  return p;
}

// Low byte first: 0x1234 puts 0x34 at the given place and 0x12 behind it.
void PutCrc(std::string& h, size_t at, uint16_t crc) {
  h[at] = static_cast<char>(crc & 0xFF);
  h[at + 1] = static_cast<char>(crc >> 8);
}

// A 300-byte header for the program bytes, both CRCs right.
std::string Header(uint8_t mode, const std::string& path, const std::string& program) {
  // The zero fill also ends the path, because the copy below brings no terminator of its own.
  std::string h(300, '\0');
  h[0] = static_cast<char>(mode);
  std::memcpy(&h[1], path.data(), path.size());
  // A 300-byte program is summed over all its 300 bytes, so that case arrives with a matching CRC
  // and its refusal has to come from the size.
  PutCrc(h, 296, Crc16(reinterpret_cast<const uint8_t*>(program.data()), std::min<size_t>(512, program.size())));
  // Made last, because bytes 0 to 297 include the program CRC just stored at 296.
  PutCrc(h, 298, Crc16(reinterpret_cast<const uint8_t*>(h.data()), 298));
  return h;
}

struct CardCase {
  const char* name;
  // Both CRCs are already stored when this runs, so a change to the header breaks its CRC unless
  // the case computes it again.
  std::function<void(std::string& header, std::string& program)> change;  // after the header is made
  int starts;
  uint8_t mode = 1;
  std::string path = "\\SDMMC\\Setup.exe";
  size_t programSize = 600;
};

class AutorunTest : public ShellDevice, public ::testing::WithParamInterface<CardCase> {
 protected:
  // Starts nothing itself: the tests write the card's files first and then start Igniter and
  // Warden.
  void Boot() {
    ce::sim::InsertStorageCard(*device_);
    Record(u"Startdeck.exe", u"Startdeck", shell::kHeartbeatStartdeck);
    Record(u"Igniter.exe", u"Igniter", shell::kHeartbeatIgniter);
    Record(u"Positor.exe", u"");
    setup_ = Record(u"\\SDMMC\\Setup.exe", u"Setup");
    WriteModel(ModelText());
  }
  void WriteCard(const std::string& header, const std::string& program) {
    InHost([&] {
      WriteFileBytes(u"\\SDMMC\\Setup.exe", program);
      // The same program in Warden's folder: a start from there would count as well.
      WriteFileBytes(u"\\ShellDisk\\Shell\\Setup.exe", program);
      WriteFileBytes(u"\\SDMMC\\AUTORUN.INF", header);
    });
  }
  std::shared_ptr<Recording> setup_;
};

TEST_P(AutorunTest, StartsTheProgramOnlyWhenBothCrcsHoldAndThePathStaysOnTheCard) {
  const CardCase& c = GetParam();
  Boot();
  InHost([&] {
    std::string program = ProgramBytes(c.programSize);
    std::string header = Header(c.mode, c.path, program);
    if (c.change) c.change(header, program);
    WriteCard(header, program);
    StartProgram(u"Igniter.exe");
    StartProgram(u"Warden.exe");
    Wait(4000);
    ASSERT_EQ(setup_->Starts(), 0) << "the card was in before Warden ran";
    // Taking the card out and putting it back gives Warden an insertion while it runs. The count
    // was 0 until here, so a start seen below comes from this insertion.
    ce::sim::RemoveStorageCard(*device_);
    Wait(200);
    ce::sim::InsertStorageCard(*device_);
    Wait(1000);
    EXPECT_EQ(setup_->Starts(), c.starts);
  });
}

// Members left out take the defaults of CardCase, so ModeZero's last two numbers are no starts and
// mode 0, with the usual path and 600 bytes.
const CardCase kCases[] = {
    {"Valid", nullptr, 1},
    {"ValidWaiting", nullptr, 1, 2},
    {"ByteChanged", [](std::string& h, std::string&) { h[150] = 'x'; }, 0},
    {"ProgramCrcFieldChanged", [](std::string& h, std::string&) { h[296] = static_cast<char>(h[296] ^ 1); }, 0},
    {"ProgramChanged", [](std::string&, std::string& p) { p[511] = '!'; }, 0},
    {"ProgramChangedAfterItsFirst512Bytes", [](std::string&, std::string& p) { p[520] = '!'; }, 1},
    {"ModeZero", nullptr, 0, 0},
    {"ModeThree", nullptr, 0, 3},
    {"ProgramUnder512Bytes", nullptr, 0, 1, "\\SDMMC\\Setup.exe", 300},
    {"PathLeavesTheCard", nullptr, 0, 1, "\\SDMMC\\..\\ShellDisk\\Shell\\Setup.exe"},
    {"RelativePath", nullptr, 0, 1, "Setup.exe"},
    {"PathNotTerminated",
     [](std::string& h, std::string&) {
       // Fills bytes 1 to 295, the whole path field, so no zero is left in it. The header CRC is
       // then made again, which leaves the path as the reason for the refusal.
       std::memset(&h[1], 'A', 295);
       PutCrc(h, 298, Crc16(reinterpret_cast<const uint8_t*>(h.data()), 298));
     },
     0},
};

INSTANTIATE_TEST_SUITE_P(Headers, AutorunTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The card messages are posted by hand while the card stays in. After the suspend the first one
// must start nothing and the second must start the program once.
TEST_F(AutorunTest, FirstInsertionAfterASuspendOnlyReArms) {
  Boot();
  InHost([&] {
    const std::string program = ProgramBytes(600);
    WriteCard(Header(1, "\\SDMMC\\Setup.exe", program), program);
    StartProgram(u"Igniter.exe");
    StartProgram(u"Warden.exe");
    Wait(4000);
    SetValue(ce::HKEY_LOCAL_MACHINE, u"NVQGPS", u"Status", ce::REG_DWORD, Dword(1));
    ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_DO_SUSPEND));
    Wait(3000);
    ASSERT_FALSE(ce::sim::PowerEvents(*device_).empty()) << "the device suspended and woke";
    ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_STORAGE_CARD, 0));
    Wait(500);
    EXPECT_EQ(setup_->Starts(), 0) << "the card that stayed in the slot";
    ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_STORAGE_CARD, 0));
    Wait(500);
    EXPECT_EQ(setup_->Starts(), 1);
  });
}

// An empty result means the path is refused. Doubled separators and single dots are folded and the
// case of the letters is kept, but ".." is refused even in \SDMMC\a\..\b.exe, which would end up
// on the card.
TEST(AutorunPath, NormalisedPathsStayOnTheCard) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"\\SDMMC\\Setup.exe", u"\\SDMMC\\Setup.exe"},
      {u"\\sdmmc\\\\tools\\.\\Setup.exe", u"\\sdmmc\\tools\\Setup.exe"},
      {u"/SDMMC/Setup.exe", u"\\SDMMC\\Setup.exe"},
      {u"\\SDMMC\\..\\Windows\\x.exe", u""},
      {u"\\SDMMC\\a\\..\\b.exe", u""},
      {u"\\SDMMC", u""},
      {u"\\SDMMC2\\x.exe", u""},
      {u"SDMMC\\x.exe", u""},
      {u"\\SDMMC\\a:b.exe", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(warden::NormaliseCardPath(c.in), c.out) << std::u16string(c.in).size();
}

}  // namespace
}  // namespace shelltest::card_test
