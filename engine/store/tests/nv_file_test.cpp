/*
 * Exercises saving and loading a store image through the device's file system: round trips,
 * missing, short and overlong files, the countdown between unforced saves, and writers that stop
 * partway. The fixture puts a device on a temporary host directory and sets up one store state;
 * Save and Load call the store inside a guest process, and the tests then inspect the resulting
 * files from the host. Failure cases copy the device's table of file operations and swap one
 * entry. New bytes go to nvqgps.dat.tmp before they replace nvqgps.dat, so the interrupted saves
 * are judged by which of the two files is left.
 */
#include "engine/store/nv_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "engine/base/le_bytes.h"
#include "engine/store/nv_records.h"
#include "engine/store/nv_settings.h"
#include "engine/store/tests/nv_test_util.h"
#include "platform/tests/test_device.h"

namespace fs = std::filesystem;

namespace {

// The store runs in a guest process of a device with its own temporary root;
// the test looks at the device's files from the host side.
class NvFileTest : public ::testing::Test {
 protected:
  NvFileTest() : device_(ce::test::Options(dir_)), process_(device_.NewProcess(u"positor")) {}

  void SetUp() override { ASSERT_EQ(Nv_Setup_Store(&st_, Nv_Device_File_Ops(), "\\nvqgps.dat", 1000), 0); }

  // Gives back the exit code of the guest process. Save and Load drop it and report through r,
  // whose start value 99 is neither 0 nor -1, so a call that never returned cannot pass for a
  // result.
  ce::DWORD Run(std::function<void()> fn) { return process_->Run(std::move(fn)); }
  int Save(const NvImage* nv, int force) {
    int r = 99;
    Run([&] { r = Nv_Save(&st_, nv, force); });
    return r;
  }
  int Load(NvImage* nv) {
    int r = 99;
    Run([&] { r = Nv_Load(&st_, nv); });
    return r;
  }

  fs::path Host_Path(const char* name = "nvqgps.dat") const { return device_.FileSystemRoot() / name; }
  // A file that cannot be opened gives an empty vector, because the stream's first iterator
  // already equals the end iterator. A size comparison therefore also catches a missing file.
  std::vector<uint8_t> File_Bytes(const fs::path& p) const {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  std::vector<uint8_t> File_Bytes() const { return File_Bytes(Host_Path()); }
  void Write_File(const std::vector<uint8_t>& b, const char* name = "nvqgps.dat") const {
    std::ofstream f(Host_Path(name), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }

  // Declaration order matters: device_ is built from dir_ and process_ from device_, and
  // destruction runs in reverse, so the directory outlives the device that uses it.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
  NvStoreState st_{};
};

// Latitude 0.8 is the mark of the old image: tests that write a second image give it -0.5 or no
// position, so the latitude read back tells which one was loaded.
std::unique_ptr<NvImage> Filled_Image() {
  auto nv = Make_Empty_Image();
  Nv_Set_Pos_LLH(nv.get(), 1, 1, 1300000000u, 0.8, 0.1, 250.0);
  Nv_Set_Clk_Drift(nv.get(), 1, 1300000000u, 2.5e-7);
  NvFixRate r{1000, 0, 0, 0, 0, 0, 0, 0};
  Nv_Store_Fix_Rate(nv.get(), &r);
  return nv;
}

}  // namespace

TEST_F(NvFileTest, RoundTripThroughFile) {
  auto nv = Filled_Image();
  ASSERT_EQ(Save(nv.get(), 1), 0);
  const auto bytes = File_Bytes();
  ASSERT_EQ(bytes.size(), 7752u);
  EXPECT_EQ(0, std::memcmp(bytes.data(), nv->bytes, 7752));
  EXPECT_FALSE(fs::exists(Host_Path("nvqgps.dat.tmp")));

  NvImage back;
  EXPECT_EQ(Load(&back), 0);
  EXPECT_EQ(0, std::memcmp(back.bytes, nv->bytes, 7752));
  double lat = 0;
  EXPECT_EQ(Nv_Get_Pos_LLH(&back, nullptr, nullptr, &lat, nullptr, nullptr), 1);
  // Exact comparison is right here, since the double is stored and read back as bytes without any
  // conversion.
  EXPECT_EQ(lat, 0.8);
}

TEST_F(NvFileTest, MissingFileIsCreatedAndGivesClearedImage) {
  NvImage nv;
  // The result -1 says that no stored image was found, but the caller still gets a usable one:
  // cleared records with the size word filled in.
  EXPECT_EQ(Load(&nv), -1);
  EXPECT_TRUE(fs::exists(Host_Path()));
  EXPECT_EQ(fs::file_size(Host_Path()), 0u);
  EXPECT_EQ(Nv_Get_Pos_LLH(&nv, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Le_Get_U32(nv.bytes + nvl::kSizeWord.offset), 7752u);
  // The empty file created by the first load loads the same way.
  NvImage again;
  EXPECT_EQ(Load(&again), -1);
  EXPECT_EQ(0, std::memcmp(again.bytes, nv.bytes, 7752));
}

TEST_F(NvFileTest, ShortAndLongFiles) {
  auto nv = Filled_Image();
  std::vector<uint8_t> good(nv->bytes, nv->bytes + 7752);
  // One byte short, 7751 of 7752, is enough for the whole file to be refused; the valid position
  // inside it is not salvaged.
  std::vector<uint8_t> shortf(good.begin(), good.end() - 1);
  Write_File(shortf);
  NvImage out;
  EXPECT_EQ(Load(&out), -1);
  EXPECT_EQ(Nv_Get_Pos_LLH(&out, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  std::vector<uint8_t> longer = good;
  // Surplus bytes do not matter: of these 7753 bytes the first 7752 form the image and the load
  // succeeds.
  longer.push_back(0x55);
  Write_File(longer);
  EXPECT_EQ(Load(&out), 0);
  EXPECT_EQ(Nv_Get_Pos_LLH(&out, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST_F(NvFileTest, SaveCountdown) {
  auto nv = Filled_Image();
  ASSERT_EQ(Save(nv.get(), 0), 0);  // first call saves at once
  // The counter starts at 0, which makes an unforced call write; the write then sets it to 1800,
  // so the next 1800 calls only count down. They return 0 as well, so only the file shows whether
  // a save took place.
  EXPECT_EQ(st_.save_counter, 1800u);
  Nv_Set_Pos_LLH(nv.get(), 1, 1, 1300000000u, 0.9, 0.1, 250.0);
  Run([&] {
    for (int i = 0; i < 1800; ++i) ASSERT_EQ(Nv_Save(&st_, nv.get(), 0), 0);
  });
  EXPECT_EQ(File_Bytes()[nvl::kPosition.offset + 12 + 7], 0x3F);  // still 0.8 (0x3FE999...)
  // Had one of the 1800 calls already written latitude 0.9, these bytes would equal those after
  // the next save and the EXPECT_NE below would fail.
  auto before = File_Bytes();
  ASSERT_EQ(Save(nv.get(), 0), 0);  // the 1801st saves
  EXPECT_NE(before, File_Bytes());
  EXPECT_EQ(0, std::memcmp(File_Bytes().data(), nv->bytes, 7752));
}

TEST_F(NvFileTest, ZeroFixIntervalNeverSavesNorWraps) {
  // An interval of 0 turns saving off: even a forced save writes no file, still returns 0, and
  // leaves the counter at 0 instead of stepping below it.
  ASSERT_EQ(Nv_Setup_Store(&st_, Nv_Device_File_Ops(), "\\nvqgps.dat", 0), 0);
  auto nv = Filled_Image();
  EXPECT_EQ(Save(nv.get(), 1), 0);
  EXPECT_EQ(st_.save_counter, 0u);
  EXPECT_FALSE(fs::exists(Host_Path()));
}

TEST_F(NvFileTest, OpenFailureKeepsCounterAtZero) {
  // The directory does not exist, so the file cannot be opened. With the counter left at 0 the
  // next unforced call tries again at once instead of waiting out 1800 calls.
  ASSERT_EQ(Nv_Setup_Store(&st_, Nv_Device_File_Ops(), "\\missing\\nvqgps.dat", 1000), 0);
  auto nv = Filled_Image();
  EXPECT_EQ(Save(nv.get(), 0), -1);
  EXPECT_EQ(st_.save_counter, 0u);
}

namespace {

// Writes at most `limit` bytes in total, then fails (a full disk).
struct LimitedWriter {
  uint32_t limit;
  // Bytes accepted so far over all calls. It must not pass limit, because the room left is an
  // unsigned difference.
  uint32_t written;
  bool die;  // end the process instead of failing
};

// Cuts a write down to the room left, so the caller first sees a short count and only a further
// call meets the full disk. With limit 3000, a request for 7752 bytes writes 3000; the next call
// finds room 0 and ends the process or reports a count of 0.
int Limited_Write(void* user, intptr_t h, const uint8_t* buf, uint32_t off, uint32_t len, uint32_t* count) {
  auto* lw = static_cast<LimitedWriter*>(user);
  const uint32_t room = lw->limit - lw->written;
  if (room == 0) {
    if (lw->die) ce::ExitProcess(3);
    *count = 0;
    return 0;
  }
  const uint32_t n = len < room ? len : room;
  // The device's own write gets a null user pointer, since user points to the LimitedWriter, which
  // means something to this wrapper only.
  const int r = Nv_Device_File_Ops()->write(nullptr, h, buf, off, n, count);
  lw->written += *count;
  return r;
}

// The table keeps just the pointer, so lw must outlive the table and any store state set up with
// it.
NvFileOps Limited_Ops(LimitedWriter* lw) {
  NvFileOps ops = *Nv_Device_File_Ops();
  ops.user = lw;
  ops.write = Limited_Write;
  return ops;
}

}  // namespace

TEST_F(NvFileTest, WriterKilledMidwayLeavesPreviousFile) {
  auto old_image = Filled_Image();
  ASSERT_EQ(Save(old_image.get(), 1), 0);
  const auto old_bytes = File_Bytes();

  auto new_image = Filled_Image();
  Nv_Set_Pos_LLH(new_image.get(), 1, 1, 1300000000u, -0.5, 0.1, 10.0);
  // A second program writes the store and its process ends after 3000 bytes.
  auto writer = device_.NewProcess(u"writer");
  LimitedWriter lw{3000, 0, true};
  NvFileOps ops = Limited_Ops(&lw);
  bool returned = false;
  const ce::DWORD code = writer->Run([&] {
    NvStoreState st{};
    Nv_Setup_Store(&st, &ops, "\\nvqgps.dat", 1000);
    Nv_Save(&st, new_image.get(), 1);
    returned = true;  // not reached
  });
  EXPECT_EQ(code, 3u);
  EXPECT_FALSE(returned);
  // The half-written temporary file is there; the store file is untouched.
  EXPECT_EQ(fs::file_size(Host_Path("nvqgps.dat.tmp")), 3000u);
  EXPECT_EQ(File_Bytes(), old_bytes);
  NvImage loaded;
  EXPECT_EQ(Load(&loaded), 0);
  double lat = 0;
  EXPECT_EQ(Nv_Get_Pos_LLH(&loaded, nullptr, nullptr, &lat, nullptr, nullptr), 1);
  EXPECT_EQ(lat, 0.8);
  // The next whole save replaces both.
  EXPECT_EQ(Save(new_image.get(), 1), 0);
  EXPECT_FALSE(fs::exists(Host_Path("nvqgps.dat.tmp")));
  EXPECT_EQ(0, std::memcmp(File_Bytes().data(), new_image->bytes, 7752));
}

TEST_F(NvFileTest, CutBetweenRemoveAndMoveLoadsTheNewImage) {
  auto old_image = Filled_Image();
  ASSERT_EQ(Save(old_image.get(), 1), 0);
  auto new_image = Filled_Image();
  Nv_Set_Pos_LLH(new_image.get(), 1, 1, 1300000000u, -0.5, 0.1, 10.0);
  // The old file is gone and the process ends before the move.
  NvFileOps ops = *Nv_Device_File_Ops();
  // Stands in for the last step of a save: it deletes the target and ends the process, leaving a
  // complete temporary file and no store file. The path is widened one char at a time, which is
  // enough for these ASCII names.
  ops.replace = [](void*, const char*, const char* to) -> int {
    std::u16string w;
    for (const char* p = to; *p; ++p) w.push_back(static_cast<char16_t>(*p));
    ce::DeleteFile(w.c_str());
    ce::ExitProcess(5);
  };
  auto writer = device_.NewProcess(u"writer");
  EXPECT_EQ(writer->Run([&] {
    NvStoreState st{};
    Nv_Setup_Store(&st, &ops, "\\nvqgps.dat", 1000);
    Nv_Save(&st, new_image.get(), 1);
  }),
            5u);
  EXPECT_FALSE(fs::exists(Host_Path()));
  NvImage loaded;
  // With nvqgps.dat gone, the load takes the complete temporary file and finishes the interrupted
  // move, so afterwards the new bytes stand under the store's name and the temporary file is gone.
  EXPECT_EQ(Load(&loaded), 0);
  double lat = 0;
  EXPECT_EQ(Nv_Get_Pos_LLH(&loaded, nullptr, nullptr, &lat, nullptr, nullptr), 1);
  EXPECT_EQ(lat, -0.5);
  EXPECT_EQ(0, std::memcmp(File_Bytes().data(), new_image->bytes, 7752));
  EXPECT_FALSE(fs::exists(Host_Path("nvqgps.dat.tmp")));
}

TEST_F(NvFileTest, ShortTemporaryFileAloneGivesClearedImage) {
  auto image = Filled_Image();
  // 4000 of 7752 bytes: an incomplete temporary file must not be taken for a finished save, so the
  // outcome is that of a missing store.
  std::vector<uint8_t> part(image->bytes, image->bytes + 4000);
  Write_File(part, "nvqgps.dat.tmp");
  NvImage loaded;
  EXPECT_EQ(Load(&loaded), -1);
  EXPECT_EQ(Nv_Get_Pos_LLH(&loaded, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(fs::exists(Host_Path()));
  EXPECT_EQ(fs::file_size(Host_Path()), 0u);
}

TEST_F(NvFileTest, ShortWriteKeepsPreviousFile) {
  auto old_image = Filled_Image();
  ASSERT_EQ(Save(old_image.get(), 1), 0);
  const auto old_bytes = File_Bytes();
  LimitedWriter lw{100, 0, false};
  NvFileOps ops = Limited_Ops(&lw);
  NvStoreState st{};
  ASSERT_EQ(Nv_Setup_Store(&st, &ops, "\\nvqgps.dat", 1000), 0);
  auto new_image = Filled_Image();
  // Flag 0 invalidates the position, which makes this image differ from the old one; otherwise the
  // comparison with old_bytes could not show that the old file was kept.
  Nv_Set_Pos_LLH(new_image.get(), 0, 0, 0, 0, 0, 0);
  int r = 99;
  Run([&] { r = Nv_Save(&st, new_image.get(), 1); });
  // The result is 0 although the image did not reach the store file, so 0 from Nv_Save is no proof
  // of a write.
  EXPECT_EQ(r, 0);
  EXPECT_EQ(st.save_counter, 1800u);  // counted as after a save
  EXPECT_EQ(File_Bytes(), old_bytes);
  EXPECT_FALSE(fs::exists(Host_Path("nvqgps.dat.tmp")));
}
