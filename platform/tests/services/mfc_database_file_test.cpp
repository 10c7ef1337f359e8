// CDatabaseFile on files of a device: reads served from the whole file, writes in large pieces.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "ce/files.h"
#include "ce/kernel.h"
#include "mfc/database_file.h"
#include "platform/tests/test_device.h"

namespace mfc_database_file_test {

using mfc::CDatabaseFile;
using mfc::CFile;

// Tick count the holder stores just before it closes its handle. It is atomic because the holder's
// thread writes it and the opener's process reads it.
std::atomic<ce::DWORD> g_releasedAt{0};
constexpr const char16_t* kPath = u"\\MyFlashDisk\\test.db";
constexpr ce::UINT kWrite = CFile::modeCreate | CFile::modeWrite;

class DatabaseFileTest : public ::testing::Test {
 protected:
  DatabaseFileTest() : device_(ce::test::Options(dir_)) {
    std::filesystem::create_directories(device_.FileSystemRoot() / "MyFlashDisk");
  }
  // Asks the host for the size of the backing file, so bytes still waiting in the CDatabaseFile
  // buffer are not counted.
  uintmax_t HostSize() { return std::filesystem::file_size(device_.FileSystemRoot() / "MyFlashDisk" / "test.db"); }
  void Run(const std::function<void()>& fn) { device_.NewProcess(u"t")->Run(fn); }

  // Declared before device_, whose options are built from it. Members are destroyed in reverse
  // order, so the directory outlives the device.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
};

TEST_F(DatabaseFileTest, WritesCollectUntilTheBufferIsFull) {
  Run([&] {
    CDatabaseFile f;
    ASSERT_TRUE(f.Open(kPath, kWrite));
    std::vector<uint8_t> piece(1024, 0x5A);
    for (int i = 0; i < 100; ++i) f.WriteBuffered(piece.data(), 1024);
    EXPECT_EQ(HostSize(), 0u);  // 102400 bytes fill the buffer exactly
    f.WriteBuffered(piece.data(), 1);
    EXPECT_EQ(HostSize(), 102400u);  // the next byte flushes them first
    f.Close();
    EXPECT_EQ(HostSize(), 102401u);
    EXPECT_FALSE(f.WriteFailed());
  });
}

TEST_F(DatabaseFileTest, SinglePieceOfTheBufferSizeIsDropped) {
  Run([&] {
    std::vector<uint8_t> big(102400, 1);
    CDatabaseFile f;
    ASSERT_TRUE(f.Open(kPath, kWrite));
    f.WriteBuffered(big.data(), 102400);
    f.Close();
    EXPECT_EQ(HostSize(), 0u);
    EXPECT_TRUE(f.WriteFailed());  // the owner learns that the file is incomplete
    // Opening again must clear the failure left by the dropped piece, since WriteFailed() is
    // expected to be false after the next Close().
    ASSERT_TRUE(f.Open(kPath, kWrite));
    // One byte below the buffer size is accepted as a single piece and reaches the disk by the
    // time Close() returns.
    f.WriteBuffered(big.data(), 102399);
    f.Close();
    EXPECT_EQ(HostSize(), 102399u);
    EXPECT_FALSE(f.WriteFailed());
    ASSERT_TRUE(f.Open(kPath, kWrite));
    // The 4 bytes "0123" and the 6 bytes "456789" are collected one after the other: 4 + 6 = 10
    // bytes on disk after Close().
    f.WriteBuffered("0123456789", 4);
    f.WriteBuffered("456789", 6);
    f.Close();
    EXPECT_EQ(HostSize(), 10u);
  });
}

TEST_F(DatabaseFileTest, ReadsServeTheWholeFileThenZero) {
  Run([&] {
    CDatabaseFile f;
    ASSERT_TRUE(f.Open(kPath, kWrite));
    f.WriteBuffered("abcdefghij", 10);
    f.Close();
    ASSERT_TRUE(f.Open(kPath, CFile::modeRead));
    char buffer[16] = {};
    EXPECT_EQ(f.ReadBuffered(buffer, 6), 6u);
    // The first read left the position at 6. The copy goes to the start of the buffer, so "ghij"
    // replaces "abcd".
    EXPECT_EQ(f.ReadBuffered(buffer, 10), 4u);  // 10 asked, 4 left
    EXPECT_EQ(std::string(buffer, 4), "ghij");
    EXPECT_EQ(f.ReadBuffered(buffer, 10), 0u);
    f.Close();
    ASSERT_TRUE(f.Open(kPath, CFile::modeRead));  // a reopen reads anew from the start
    EXPECT_EQ(f.ReadBuffered(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    f.Close();
    ASSERT_TRUE(f.Open(kPath, kWrite));
    f.Close();
    ASSERT_TRUE(f.Open(kPath, CFile::modeRead));
    EXPECT_EQ(f.ReadBuffered(buffer, 3), 0u);  // an empty file
    f.Close();
    EXPECT_FALSE(f.Open(u"\\MyFlashDisk\\missing.db", CFile::modeRead));
  });
}

TEST_F(DatabaseFileTest, OpenSucceedsWhenAnotherProcessLetsGoWithin200Ms) {
  auto holder = device_.NewProcess(u"holder");
  auto opener = device_.NewProcess(u"opener");
  Run([] {
    const ce::HANDLE h = ce::CreateFile(kPath, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    ce::CloseHandle(h);
  });
  holder->StartThread([] {
    // A named manual-reset event, which either process may create first. It stays signalled once
    // set, so the opener's wait ends even if it begins after SetEvent().
    const ce::HANDLE held = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"held");
    const ce::HANDLE h = ce::CreateFile(kPath, ce::GENERIC_READ, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
    ce::SetEvent(held);
    // Shorter than the 200 ms that the test allows, so the opener's Open() meets a held file and
    // still succeeds.
    ce::Sleep(150);
    // Stored before the close: once the handle is gone the opener may succeed at once and compare
    // its own tick count with this value.
    g_releasedAt = ce::GetTickCount();
    ce::CloseHandle(h);
    return ce::DWORD{0};
  });
  opener->Run([] {
    ce::WaitForSingleObject(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"held"), ce::INFINITE);
    CDatabaseFile f;
    EXPECT_TRUE(f.Open(kPath, CFile::modeRead));
    EXPECT_GE(ce::GetTickCount(), g_releasedAt.load());  // opened once the holder had let go
    f.Close();
  });
}

}  // namespace mfc_database_file_test
