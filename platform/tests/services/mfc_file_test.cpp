/*
 * Checks CFile on a simulated device: what one object writes is read back by a second one, and
 * failed opens are matched to their causes. The fixture makes the Shell directory beforehand,
 * since the tests create their file in it, and runs a test body inside a device process. An object
 * that owns its handle releases it on destruction or Close(), and the later opens of the same path
 * rest on that.
 */
#include <gtest/gtest.h>

#include "ce/kernel.h"
#include "mfc/afx.h"
#include "platform/tests/test_device.h"

namespace mfc {
namespace {

class CFileTest : public ::testing::Test {
 protected:
  CFileTest() : device_(ce::test::Options(dir_)) {
    std::filesystem::create_directories(device_.FileSystemRoot() / "MyFlashDisk" / "Shell");
  }
  void Run(std::function<void()> fn) { device_.NewProcess(u"p")->Run(std::move(fn)); }

  ce::test::TempDir dir_;
  ce::sim::Device device_;
};

constexpr const char16_t* kPath = u"\\MyFlashDisk\\Shell\\Contacts.db";

TEST_F(CFileTest, WritesReadsAndReportsItsStatus) {
  Run([] {
    {
      CFile out;
      ASSERT_TRUE(out.Open(kPath, CFile::modeCreate | CFile::modeWrite));
      EXPECT_TRUE(out.m_bCloseOnDelete);
      EXPECT_TRUE(out.Write("0123456789", 10));
      EXPECT_TRUE(out.Write(nullptr, 0));
      EXPECT_EQ(out.GetFileName(), u"Contacts.db");
      EXPECT_EQ(out.GetFilePath(), kPath);
    }  // closed on delete

    CFile in;
    ASSERT_TRUE(in.Open(kPath, CFile::modeRead));
    CFileStatus status;
    ASSERT_TRUE(in.GetStatus(status));
    EXPECT_EQ(status.m_size, 10u);
    EXPECT_EQ(std::u16string_view(status.m_szFullName), kPath);
    char buf[16] = {};
    EXPECT_EQ(in.Seek(6, CFile::begin), 6u);
    // Asks for 16 bytes from offset 6 of a 10-byte file, so 10 - 6 = 4 come back. A short read is
    // not an error.
    EXPECT_EQ(in.Read(buf, sizeof buf), 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(in.Read(buf, sizeof buf), 0u) << "end of file";
    EXPECT_FALSE(in.Write("x", 1)) << "a write to a file opened for reading fails and says so";
    EXPECT_EQ(in.GetLength(), 10u);
    in.Close();
    EXPECT_EQ(in.m_hFile, ce::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(in.GetStatus(status));
  });
}

TEST_F(CFileTest, OpenFailuresGiveTheirCause) {
  Run([] {
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(u"\\MyFlashDisk\\Shell\\none.db", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, static_cast<ce::LONG>(ce::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(file.m_hFile, ce::INVALID_HANDLE_VALUE);

    // The compatible share mode shares nothing: a second open waits for the first to close.
    CFile holder;
    ASSERT_TRUE(holder.Open(kPath, CFile::modeCreate | CFile::modeWrite));
    // A failed open leaves the object closed, so the same one can be tried again here and once
    // more after the holder has closed.
    EXPECT_FALSE(file.Open(kPath, CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    holder.Close();
    EXPECT_TRUE(file.Open(kPath, CFile::modeRead | CFile::shareDenyWrite));

    // Wraps the handle that the first object already owns. Leaving it open on destruction keeps
    // one handle from being closed twice.
    CFile attached(file.m_hFile);
    EXPECT_FALSE(attached.m_bCloseOnDelete) << "an attached handle stays open when the object goes";
  });
}

}  // namespace
}  // namespace mfc
