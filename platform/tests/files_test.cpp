/*
 * Checks the device's file API by calling it from guest processes and then looking at the host
 * directory behind it. The fixture creates a device in a temporary directory, plus a folder
 * outside the device's root holding one file that must stay untouched. Guest code goes through
 * Run, mostly using WriteAll and ReadAll, while ReadHost looks at the same files without the
 * device. The tests cover case-blind lookup, paths that try to leave the root, seeking and
 * truncating, sharing modes and attributes, directories and searches, and files marked as ROM.
 * Many checks read GetLastError straight after the failing call, so no other API call may come
 * between the two.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/storage.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

// Reads with host streams, past the device. A file that cannot be opened gives an empty string,
// the same as an empty file, so compare with a text that is not empty.
std::string ReadHost(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : device_(test::Options(dir_)) {
    fs_ = device_.FileSystemRoot();
    outside_ = dir_.path() / "outside";
    std::filesystem::create_directories(outside_);
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // test starts.
    std::ofstream(outside_ / "secret.txt") << "host secret";
    // CreateFile does not make missing parent folders, so the ones the tests write into are made
    // here.
    std::filesystem::create_directories(fs_ / "ShellDisk" / "Maps");
  }
  // Each call is a process of its own. Tests look at the host files as soon as this returns, so it
  // has to last until the guest code is done.
  void Run(std::function<void()> fn) { device_.NewProcess(u"p")->Run(std::move(fn)); }

  // Must stay declared before device_: the constructor passes it to the device's options, and
  // destruction in reverse order keeps the directory until the device is gone.
  test::TempDir dir_;
  sim::Device device_;
  std::filesystem::path fs_;
  std::filesystem::path outside_;
};

// Succeeds when the file opens and every byte is written. When the open fails it returns at once,
// so the caller can still read the error of CreateFile. The share mode 0 also makes the open fail
// while another handle to the file is in use.
bool WriteAll(const char16_t* path, const std::string& data, DWORD disposition = CREATE_ALWAYS) {
  const HANDLE f = CreateFile(path, GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const BOOL ok = WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
  CloseHandle(f);
  return ok && n == data.size();
}

// Returns the content, or the error number in angle brackets when the open fails: a missing file
// gives "<2>". One read into 256 bytes is made, so longer files come back cut off.
std::string ReadAll(const char16_t* path) {
  const HANDLE f = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::string(1, '<').append(std::to_string(GetLastError())).append(1, '>');
  char buf[256];
  DWORD n = 0;
  ReadFile(f, buf, sizeof buf, &n, nullptr);
  CloseHandle(f);
  return std::string(buf, n);
}

TEST_F(FilesTest, DevicePathsLiveUnderTheRootAndAreLookedUpWithoutCase) {
  Run([] {
    EXPECT_TRUE(WriteAll(u"\\ShellDisk\\Maps\\Data.BIN", "abc"));
    EXPECT_EQ(ReadAll(u"\\shelldisk\\MAPS\\data.bin"), "abc");
    EXPECT_EQ(ReadAll(u"/SHELLDISK/maps/DATA.bin"), "abc");
    // CREATE_NEW has to see that the name is taken although its case differs from the stored one.
    EXPECT_EQ(CreateFile(u"\\SHELLDISK\\maps\\DATA.BIN", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(WriteAll(u"\\nvqgps.dat", "nv"));
    EXPECT_EQ(ReadAll(u"\\ShellDisk\\Maps\\none.bin"), "<2>");
    // The folder itself is missing here, which gives error 3; above, the folder exists and just
    // the file is missing, which gives 2.
    EXPECT_EQ(ReadAll(u"\\NoDisk\\none.bin"), "<3>");
  });
  EXPECT_EQ(ReadHost(fs_ / "ShellDisk" / "Maps" / "Data.BIN"), "abc") << "stored under the first name's case";
  EXPECT_EQ(ReadHost(fs_ / "nvqgps.dat"), "nv");
}

struct EscapeCase {
  const char* name;
  const char16_t* path;
  DWORD expected_error;
};

class EscapeTest : public FilesTest, public ::testing::WithParamInterface<EscapeCase> {};

// Runs once for each path below with a new fixture, so the links are made afresh in a new
// temporary directory.
TEST_P(EscapeTest, NoPathLeadsOutOfTheRoot) {
  const EscapeCase c = GetParam();
  std::filesystem::create_directory_symlink(outside_, fs_ / "link");
  std::filesystem::create_symlink(outside_ / "secret.txt", fs_ / "ShellDisk" / "evil.txt");
  // The target does not exist, so following this link with a creating disposition would make a new
  // file outside the root.
  std::filesystem::create_symlink(dir_.path() / "outside" / "new.txt", fs_ / "ShellDisk" / "dangling.txt");
  Run([&] {
    // OPEN_EXISTING would expose the outside file, OPEN_ALWAYS could create one and CREATE_ALWAYS
    // could empty it; all three must fail with the same error.
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS}) {
      const HANDLE f = CreateFile(c.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
      EXPECT_EQ(f, INVALID_HANDLE_VALUE) << "disposition " << disposition;
      EXPECT_EQ(GetLastError(), c.expected_error) << "disposition " << disposition;
    }
    EXPECT_EQ(GetFileAttributes(c.path), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFile(c.path));
    EXPECT_FALSE(CopyFile(c.path, u"\\copy.txt", FALSE));
    EXPECT_FALSE(MoveFile(c.path, u"\\moved.txt"));
    EXPECT_FALSE(CreateDirectory(c.path, nullptr));
  });
  // The host side shows whether a refused call still had an effect: the text is unchanged, the
  // dangling link's target was not made, and the folder still has its single entry.
  EXPECT_EQ(ReadHost(outside_ / "secret.txt"), "host secret");
  EXPECT_FALSE(std::filesystem::exists(outside_ / "new.txt"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside_), {}), 1);
  EXPECT_FALSE(std::filesystem::exists(fs_ / "copy.txt"));
}

// The expected errors fall into three groups. Paths that climb above the root with ".." and the
// one with a drive letter are invalid names. "/etc/passwd" is taken as a device path, whose folder
// does not exist under the root. Paths through a symbolic link are denied, in whatever case they
// are written. The name of each case becomes part of the test name, so it must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, EscapeTest,
    ::testing::Values(EscapeCase{"DotDotFromRoot", u"\\..\\outside\\secret.txt", ERROR_INVALID_NAME},
                      EscapeCase{"DotDotRelative", u"..\\..\\outside\\secret.txt", ERROR_INVALID_NAME},
                      EscapeCase{"DotDotInside", u"\\ShellDisk\\..\\..\\..\\outside\\secret.txt", ERROR_INVALID_NAME},
                      EscapeCase{"ForwardSlashes", u"/../../outside/secret.txt", ERROR_INVALID_NAME},
                      EscapeCase{"HostAbsolute", u"/etc/passwd", ERROR_PATH_NOT_FOUND},
                      EscapeCase{"DriveLetter", u"C:\\outside\\secret.txt", ERROR_INVALID_NAME},
                      EscapeCase{"SymlinkedFolder", u"\\link\\secret.txt", ERROR_ACCESS_DENIED},
                      EscapeCase{"SymlinkedFolderOtherCase", u"\\LINK\\Secret.txt", ERROR_ACCESS_DENIED},
                      EscapeCase{"SymlinkedFile", u"\\ShellDisk\\evil.txt", ERROR_ACCESS_DENIED},
                      EscapeCase{"DanglingSymlink", u"\\ShellDisk\\Dangling.txt", ERROR_ACCESS_DENIED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, ReadWriteSeekSizeAndTruncate) {
  Run([] {
    const HANDLE f =
        CreateFile(u"\\MyFlashDisk.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS succeeds either way and tells through the last error what happened: 0 for a file
    // just created, ERROR_ALREADY_EXISTS for one that was there, as in the second open below.
    EXPECT_EQ(GetLastError(), 0u);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(f, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(GetFileSize(f, nullptr), 10u);
    EXPECT_EQ(SetFilePointer(f, 4, nullptr, FILE_BEGIN), 4u);
    char buf[4];
    EXPECT_TRUE(ReadFile(f, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "456");
    // Two bytes before the end of 10 is 8. Going back 20 from there would be -12, so the next seek
    // is refused.
    EXPECT_EQ(SetFilePointer(f, -2, nullptr, FILE_END), 8u);
    EXPECT_EQ(SetFilePointer(f, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(f, 0, nullptr, FILE_CURRENT), 8u) << "a refused seek does not move";
    EXPECT_TRUE(ReadFile(f, buf, 4, &n, nullptr));
    EXPECT_EQ(n, 2u) << "short read at the end";
    // At the end of the file a read still succeeds and reports 0 bytes; that is how a caller
    // recognises the end.
    EXPECT_TRUE(ReadFile(f, buf, 4, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(SetFilePointer(f, 5, nullptr, FILE_BEGIN), 5u);
    // Cuts the file at the current position, so the seek to 5 before it decides the new size.
    EXPECT_TRUE(SetEndOfFile(f));
    EXPECT_EQ(GetFileSize(f, nullptr), 5u);
    EXPECT_TRUE(FlushFileBuffers(f));
    CloseHandle(f);
    const HANDLE again = CreateFile(u"\\myflashdisk.dat", GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The handle was opened for reading alone, so the write is refused although the file itself is
    // writable.
    EXPECT_FALSE(WriteFile(again, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(again);
  });
}

TEST_F(FilesTest, SharingModesAndReadOnlyAreEnforced) {
  Run([] {
    ASSERT_TRUE(WriteAll(u"\\nvqgps.dat", "x"));
    const HANDLE writer =
        CreateFile(u"\\nvqgps.dat", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // The reader must share writing, because a handle with write access is already open; with
    // FILE_SHARE_READ alone it would conflict with the writer.
    const HANDLE reader = CreateFile(u"\\nvqgps.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    // This open shares everything, but the first writer shared reading alone, and the modes have
    // to agree in both directions.
    EXPECT_EQ(CreateFile(u"\\nvqgps.dat", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(DeleteFile(u"\\nvqgps.dat"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Both handles must be closed before the attribute checks, or the errors below would still be
    // sharing violations.
    CloseHandle(reader);
    CloseHandle(writer);

    EXPECT_TRUE(SetFileAttributes(u"\\nvqgps.dat", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributes(u"\\NVQGPS.DAT"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(WriteAll(u"\\nvqgps.dat", "y"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFile(u"\\nvqgps.dat"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The read-only attribute blocks deletion too, so it is taken off before the file can be
    // deleted.
    EXPECT_TRUE(SetFileAttributes(u"\\nvqgps.dat", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes(u"\\nvqgps.dat"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFile(u"\\nvqgps.dat"));
    EXPECT_EQ(GetFileAttributes(u"\\nvqgps.dat"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  });
}

TEST_F(FilesTest, DirectoriesCopyMoveAndFind) {
  Run([] {
    EXPECT_TRUE(CreateDirectory(u"\\SDMMC", nullptr));
    EXPECT_FALSE(CreateDirectory(u"\\sdmmc", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectory(u"\\NoParent\\Child", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributes(u"\\sdmmc"), FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(WriteAll(u"\\SDMMC\\One.txt", "1"));
    ASSERT_TRUE(WriteAll(u"\\SDMMC\\two.TXT", "22"));
    ASSERT_TRUE(WriteAll(u"\\SDMMC\\three.bin", "333"));
    // TRUE means fail if the target exists, and TWO.txt is the existing two.TXT. With FALSE the
    // content is replaced, while the search below shows that the old spelling of the name stays.
    EXPECT_FALSE(CopyFile(u"\\sdmmc\\one.txt", u"\\SDMMC\\TWO.txt", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(CopyFile(u"\\sdmmc\\one.txt", u"\\SDMMC\\TWO.txt", FALSE));
    EXPECT_EQ(ReadAll(u"\\sdmmc\\two.txt"), "1");
    // Unlike CopyFile, MoveFile has no flag to overwrite, so an existing target is an error.
    EXPECT_FALSE(MoveFile(u"\\sdmmc\\three.bin", u"\\SDMMC\\one.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFile(u"\\sdmmc\\three.bin", u"\\SDMMC\\Four.bin"));
    // The target name matches the source file itself, which must not count as a file in the way.
    EXPECT_TRUE(MoveFile(u"\\sdmmc\\four.bin", u"\\SDMMC\\FOUR.bin")) << "a change of case";

    WIN32_FIND_DATA fd;
    const HANDLE find = FindFirstFile(u"\\sdmmc\\*.TXT", &fd);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // FindFirstFile already delivers the first match, so it goes into the list before the loop
    // asks for more.
    std::vector<std::u16string> names{fd.cFileName};
    while (FindNextFile(find, &fd)) names.emplace_back(fd.cFileName);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"One.txt", u"two.TXT"}));
    const HANDLE one = FindFirstFile(u"\\SDMMC\\f?ur.BIN", &fd);
    ASSERT_NE(one, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(fd.cFileName), u"FOUR.bin");
    // The 3 bytes written to three.bin are still there after both moves.
    EXPECT_EQ(fd.nFileSizeLow, 3u);
    FindClose(one);
    EXPECT_EQ(FindFirstFile(u"\\SDMMC\\*.none", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_FALSE(RemoveDirectory(u"\\SDMMC"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // The folder can be removed once these three are gone; a file left over from the moves and
    // copies would make the next line fail.
    for (auto* n : {u"\\SDMMC\\One.txt", u"\\SDMMC\\two.TXT", u"\\SDMMC\\FOUR.bin"}) EXPECT_TRUE(DeleteFile(n));
    EXPECT_TRUE(RemoveDirectory(u"\\sdmmc"));
  });
}

}  // namespace
}  // namespace ce

namespace ce {
namespace {

TEST_F(FilesTest, RomFilesAreReadOnlyAndReportTheirRomBitsThroughTheHandle) {
  // The file is written first, because it can no longer be written once it is in ROM, and
  // PlaceInRom fails for a file that does not exist.
  Run([] { ASSERT_TRUE(WriteAll(u"\\Windows\\Model.ini", "12345")); });
  ASSERT_TRUE(sim::PlaceInRom(device_, u"\\windows\\model.ini"));
  EXPECT_FALSE(sim::PlaceInRom(device_, u"\\Windows\\Missing.ini"));
  Run([] {
    EXPECT_NE(GetFileAttributes(u"\\Windows\\Model.ini") & FILE_ATTRIBUTE_INROM, 0u);
    // The call reports success, yet the ROM and read-only bits are still set afterwards.
    EXPECT_TRUE(SetFileAttributes(u"\\Windows\\Model.ini", FILE_ATTRIBUTE_NORMAL));  // cannot take the ROM bits away
    const DWORD attributes = GetFileAttributes(u"\\Windows\\Model.ini");
    EXPECT_NE(attributes & FILE_ATTRIBUTE_INROM, 0u);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(WriteAll(u"\\Windows\\Model.ini", "x"));

    const HANDLE f =
        CreateFile(u"\\Windows\\Model.ini", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(f, &info));
    EXPECT_NE(info.dwFileAttributes & 0x2040u, 0u);
    EXPECT_EQ(info.nFileSizeLow, 5u);
    EXPECT_EQ(info.nFileSizeHigh, 0u);
    CloseHandle(f);
    EXPECT_FALSE(GetFileInformationByHandle(f, &info));  // closed
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // An ordinary file in the same folder is the counterpart: none of the masked bits may be set,
    // so they come from PlaceInRom and not from the folder.
    ASSERT_TRUE(WriteAll(u"\\Windows\\Plain.ini", ""));
    const HANDLE g =
        CreateFile(u"\\Windows\\Plain.ini", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(GetFileInformationByHandle(g, &info));
    EXPECT_EQ(info.dwFileAttributes & 0x2040u, 0u);
    CloseHandle(g);
  });
}

}  // namespace
}  // namespace ce
