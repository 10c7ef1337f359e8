// The file-transfer packets as the receive thread hands them over: listing blocks cleaned on
// their way to the temporary file, status and abort packets, over-long blocks, a block without
// its closing '>'.
#include <gtest/gtest.h>

#include <string>

#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/ftp_profile.h"
#include "bluetooth/pairlink/response_reader.h"
#include "bluetooth/pairlink/tests/bt_fixture.h"

namespace {

using pairlink_test::BtDevice;
using pairlink_test::EventWindow;

TEST(FtpPacket, ListingBlockCleaning) {
  const struct {
    std::string in, out;
    uint32_t capacity;
  } cases[] = {
      // The declaration and the line feed before it go, nested brackets included.
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE f [<!ENTITY x \"y\">]>\n<folder-listing>",
       "<?xml version=\"1.0\"?>\n<folder-listing>", 800},
      {"<!DOCTYPE f>abc", "abc", 800},                  // nothing before it
      {"<?xml?><!DOCTYPE f><a/>", "<?xml?><a/>", 800},  // no line break before it: the '>' stays
      {"<?xml?>\r\n<!DOCTYPE f><a/>", "<?xml?>\r<a/>", 800},
      {"ab<!-- never closed", "ab", 800},  // unmatched: to the end of the block
      {"x<!a>y<!b>z", "xy<!b>z", 800},     // only the first one
      {"<a/></folder-listing>\0junk", "<a/></folder-listing>\n", 800},
      {"</folder-listing>", "</folder-listing>", 17},  // no room for the line feed
      {"plain data", "plain data", 800},
  };
  for (const auto& c : cases) {
    std::string buf = c.in;
    buf.resize(std::max<size_t>(buf.size(), c.capacity));
    const uint32_t n = pairlink::CleanListingBlock(reinterpret_cast<uint8_t*>(buf.data()),
                                                   static_cast<uint32_t>(c.in.size()), c.capacity);
    EXPECT_EQ(buf.substr(0, n), c.out) << c.in;
  }
}

std::string Block(char kind, const std::string& data, bool closed = true) {
  std::string b = "<f";
  b.push_back(kind);
  b.push_back(static_cast<char>(data.size() >> 8));
  b.push_back(static_cast<char>(data.size() & 0xFF));
  return b + data + (closed ? ">" : "");
}

struct Harness {
  BtDevice dev{"ftp_packet", btsim::BuiltInScenarioText(), "", 0};
  Harness() {
    dev.sim->SetPowerProbe([] { return false; });
  }  // a silent module: only the test speaks
};

TEST(FtpPacket, StreamThroughTheHandler) {
  Harness h;
  BtDevice& dev = h.dev;
  dev.Run([&] {
    EventWindow w;
    w.Create();
    CBT bt(false);
    ASSERT_TRUE(bt.SetMsgTarget(w.hwnd));
    CFtpProfile& ftp = *bt.GetFtpProfile();
    auto feed = [&](const std::string& bytes) {
      pairlink::MemoryByteSource source(bytes);
      bt.ProcessStream(source);
    };

    // Status: only a link that was connected reports its closing.
    feed("<f2><f1><f3><f1>");
    EXPECT_EQ(w.Values(BT_EVT_FILE_TRANSFER), std::vector<intptr_t>{FTP_EVT_LINK_CLOSED});
    feed("<f2>");
    EXPECT_EQ(ftp.GetConnectionStatus(), FTP_CONNECTED);

    // A listing in two blocks, the declaration in the first, trailing bytes after the end tag.
    const std::string part1 =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE folder-listing [<!ENTITY e \"x\">]>\n<folder-listing>";
    const std::string part2 = "<folder name=\"Photos\"/><file name=\"a.jpg\" size=\"3\"/></folder-listing>\r\n\x1A";
    feed(Block('d', part1) + Block('d', part2));
    ASSERT_TRUE(w.WaitFor([&] { return ftp.IsQueueEmpty(); }, 2000));
    EXPECT_EQ(dev.ReadHostFile("ShellDisk/FtpTmp.dat"),
              "<?xml version=\"1.0\"?>\n<folder-listing><folder name=\"Photos\"/><file name=\"a.jpg\" size=\"3\"/>"
              "</folder-listing>\n");
    EXPECT_EQ(ftp.GetDownloadedSize(), 38u + 70u);  // the bytes kept
    feed("<fe>");
    EXPECT_TRUE(w.Has(BT_EVT_FILE_TRANSFER, FTP_EVT_LISTING_READY));
    EXPECT_FALSE(dev.HostFileExists("ShellDisk/FtpTmp.dat"));
    EXPECT_EQ(ftp.Listing().GetItemNums(), 2);  // depth 0: a root listing
    EXPECT_EQ(ftp.GetDownloadedSize(), 0u);

    // A block longer than a buffer cancels the transfer, nothing cut kept, and the stream stays in
    // step; a file end with no file being fetched is an error.
    w.events.clear();
    feed(Block('f', std::string(900, 'A')) + "<f3>");
    EXPECT_EQ(ftp.GetConnectionStatus(), FTP_TRANSFERRING);
    EXPECT_EQ(w.Values(BT_EVT_FILE_TRANSFER), (std::vector<intptr_t>{FTP_EVT_CANCELLED, FTP_EVT_TRANSFER_ERROR}));
    EXPECT_EQ(ftp.GetDownloadedSize(), 0u);
    EXPECT_FALSE(dev.HostFileExists("ShellDisk/FtpTmp.dat"));
    feed("<fe>");
    EXPECT_TRUE(w.Has(BT_EVT_FILE_TRANSFER, FTP_EVT_TRANSFER_ERROR));

    // The module aborts: event 7.
    feed("<fx>");
    EXPECT_TRUE(w.Has(BT_EVT_FILE_TRANSFER, FTP_EVT_ABORTED));

    // A block without its '>' cancels the transfer: "(L6)", then events 5 and 4, nothing kept.
    w.events.clear();
    feed(Block('f', "abc") + Block('f', "def", false) + "X<f2>");
    const auto values = w.Values(BT_EVT_FILE_TRANSFER);
    EXPECT_EQ(values, (std::vector<intptr_t>{FTP_EVT_BLOCK_RECEIVED, FTP_EVT_CANCELLED, FTP_EVT_TRANSFER_ERROR}));
    EXPECT_GE(dev.CommandIndex("(L6)"), 0);
    EXPECT_FALSE(dev.HostFileExists("ShellDisk/FtpTmp.dat"));
    EXPECT_EQ(ftp.GetDownloadedSize(), 0u);
    EXPECT_FALSE(ftp.IfCanceling());
  });
}

}  // namespace
