/*
 * Checks how an image is saved to and loaded from a real file through the POSIX file services.
 * Each test gets its own directory and a store state set up on a path in it; most save or write a
 * file, then compare its bytes or load it back. Failures are produced by a missing directory, by
 * files of the wrong length and by a write function that stops after a set number of bytes. The
 * store state carries the save countdown from call to call, so the order of saves within a test
 * matters.
 */
#include "engine/host/nv_file.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/host/le_bytes.h"
#include "engine/host/nv_records.h"
#include "engine/host/nv_settings.h"
#include "engine/host/tests/nv_test_util.h"

namespace fs = std::filesystem;

namespace {

class NvFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run in parallel out of each other's
        // files.
        dir_ = fs::temp_directory_path() / ("nvtest-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        path_ = (dir_ / "nvqgps.dat").string();
        // With 1000 as the last argument, a save restarts the countdown at 1800.
        ASSERT_EQ(Nv_Setup_Store(&st_, Nv_Posix_File_Ops(), path_.c_str(), 1000), 0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<uint8_t> File_Bytes(const std::string& p) const {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    void Write_File(const std::vector<uint8_t>& b) const {
        std::ofstream f(path_, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    fs::path dir_;
    std::string path_;
    NvStoreState st_{};
};

// Gives an image with a known latitude of 0.8, which the tests look for to tell this image from a
// cleared or changed one.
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
    // A last argument of 1 saves at once, whatever the countdown holds; 0 leaves the decision to
    // the countdown.
    ASSERT_EQ(Nv_Save(&st_, nv.get(), 1), 0);
    const auto bytes = File_Bytes(path_);
    ASSERT_EQ(bytes.size(), 7752u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), nv->bytes, 7752));
    // The new contents go to a ".tmp" file that then takes the place of the store file, so none
    // may remain after a whole save.
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));

    NvImage back;
    EXPECT_EQ(Nv_Load(&st_, &back), 0);
    EXPECT_EQ(0, std::memcmp(back.bytes, nv->bytes, 7752));
    double lat = 0;
    // The result 1 says that a position is stored; outputs that are not wanted may be null.
    EXPECT_EQ(Nv_Get_Pos_LLH(&back, nullptr, nullptr, &lat, nullptr, nullptr), 1);
    EXPECT_EQ(lat, 0.8);
}

TEST_F(NvFileTest, MissingFileIsCreatedAndGivesClearedImage) {
    NvImage nv;
    // The load fails, yet the image is usable: it holds no position and its size word is already
    // set.
    EXPECT_EQ(Nv_Load(&st_, &nv), -1);
    EXPECT_TRUE(fs::exists(path_));
    // Opening creates the file, and the load itself writes nothing into it.
    EXPECT_EQ(fs::file_size(path_), 0u);
    EXPECT_EQ(Nv_Get_Pos_LLH(&nv, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Le_Get_U32(nv.bytes + nvl::kSizeWord.offset), 7752u);
    // The empty file created by the first load loads the same way.
    NvImage again;
    EXPECT_EQ(Nv_Load(&st_, &again), -1);
    EXPECT_EQ(0, std::memcmp(again.bytes, nv.bytes, 7752));
}

TEST_F(NvFileTest, ShortAndLongFiles) {
    auto nv = Filled_Image();
    std::vector<uint8_t> good(nv->bytes, nv->bytes + 7752);
    // One byte less than 7752 is enough to reject the whole file, and the image comes out cleared
    // instead of partly filled.
    std::vector<uint8_t> shortf(good.begin(), good.end() - 1);
    Write_File(shortf);
    NvImage out;
    EXPECT_EQ(Nv_Load(&st_, &out), -1);
    EXPECT_EQ(Nv_Get_Pos_LLH(&out, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

    std::vector<uint8_t> longer = good;
    // Bytes after the first 7752 do not stop the load, so a file of 7753 bytes is accepted.
    longer.push_back(0x55);
    Write_File(longer);
    EXPECT_EQ(Nv_Load(&st_, &out), 0);
    EXPECT_EQ(Nv_Get_Pos_LLH(&out, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST_F(NvFileTest, SaveCountdown) {
    auto nv = Filled_Image();
    ASSERT_EQ(Nv_Save(&st_, nv.get(), 0), 0);  // first call saves at once
    EXPECT_EQ(st_.save_counter, 1800u);
    Nv_Set_Pos_LLH(nv.get(), 1, 1, 1300000000u, 0.9, 0.1, 250.0);
    // These calls use up the count of 1800 without writing.
    for (int i = 0; i < 1800; ++i) ASSERT_EQ(Nv_Save(&st_, nv.get(), 0), 0);
    EXPECT_EQ(File_Bytes(path_)[nvl::kPosition.offset + 12 + 7], 0x3F);  // still 0.8 (0x3FE999...)
    // Read while the file still holds the first save, so a difference after the next call shows
    // that this call wrote the new latitude.
    auto before = File_Bytes(path_);
    ASSERT_EQ(Nv_Save(&st_, nv.get(), 0), 0);  // the 1801st saves
    EXPECT_NE(before, File_Bytes(path_));
    EXPECT_EQ(0, std::memcmp(File_Bytes(path_).data(), nv->bytes, 7752));
}

TEST_F(NvFileTest, ZeroFixIntervalNeverSavesNorWraps) {
    // An interval of 0 turns saving off, even for a call that asks for an immediate save. The
    // counter must stay at 0, since counting down from there would wrap an unsigned value.
    ASSERT_EQ(Nv_Setup_Store(&st_, Nv_Posix_File_Ops(), path_.c_str(), 0), 0);
    auto nv = Filled_Image();
    EXPECT_EQ(Nv_Save(&st_, nv.get(), 1), 0);
    EXPECT_EQ(st_.save_counter, 0u);
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(NvFileTest, OpenFailureKeepsCounterAtZero) {
    // Opening creates a file but not its parent directory, so every open on this path fails. With
    // the counter left at 0, the next call tries again instead of waiting out a countdown.
    ASSERT_EQ(Nv_Setup_Store(&st_, Nv_Posix_File_Ops(), (dir_ / "missing" / "nvqgps.dat").c_str(), 1000), 0);
    auto nv = Filled_Image();
    EXPECT_EQ(Nv_Save(&st_, nv.get(), 0), -1);
    EXPECT_EQ(st_.save_counter, 0u);
}

namespace {

// Writes at most `limit` bytes in total, then fails (a full disk).
struct LimitedWriter {
    uint32_t limit;
    uint32_t written;
    bool die;  // end the process instead of failing
};

// Passes writes on to the POSIX function until the limit is used up. With limit 100, a write of
// 7752 bytes is cut to 100 and reports a count of 100; the next one finds no room.
int Limited_Write(void* user, intptr_t h, const uint8_t* buf, uint32_t off, uint32_t len, uint32_t* count) {
    auto* lw = static_cast<LimitedWriter*>(user);
    const uint32_t room = lw->limit - lw->written;
    if (room == 0) {
        // Ends the process without running destructors or exit handlers, much like a kill. Code 3
        // lets the parent tell this from the normal exit with 0.
        if (lw->die) ::_exit(3);
        *count = 0;
        // Success with a count of 0 imitates a full disk as a short write, not as an error code.
        return 0;
    }
    const uint32_t n = len < room ? len : room;
    const int r = Nv_Posix_File_Ops()->write(nullptr, h, buf, off, n, count);
    lw->written += *count;
    return r;
}

// Only the write function is swapped. The other POSIX functions ignore the user pointer, so they
// can share it, but lw must outlive the returned table.
NvFileOps Limited_Ops(LimitedWriter* lw) {
    NvFileOps ops = *Nv_Posix_File_Ops();
    ops.user = lw;
    ops.write = Limited_Write;
    return ops;
}

}  // namespace

TEST_F(NvFileTest, WriterKilledMidwayLeavesPreviousFile) {
    auto old_image = Filled_Image();
    ASSERT_EQ(Nv_Save(&st_, old_image.get(), 1), 0);
    const auto old_bytes = File_Bytes(path_);

    auto new_image = Filled_Image();
    Nv_Set_Pos_LLH(new_image.get(), 1, 1, 1300000000u, -0.5, 0.1, 10.0);
    // The writer needs a process of its own, since its death must not end the test run.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        LimitedWriter lw{3000, 0, true};
        NvFileOps ops = Limited_Ops(&lw);
        // The child starts from a fresh state because its file services differ from those in st_.
        NvStoreState st{};
        Nv_Setup_Store(&st, &ops, path_.c_str(), 1000);
        Nv_Save(&st, new_image.get(), 1);
        ::_exit(0);  // not reached: the writer dies after 3000 bytes
    }
    int status = 0;
    // The files may be examined only once the child is gone.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // The half-written temporary file is there; the store file is untouched.
    EXPECT_EQ(fs::file_size(path_ + ".tmp"), 3000u);
    EXPECT_EQ(File_Bytes(path_), old_bytes);
    NvImage loaded;
    EXPECT_EQ(Nv_Load(&st_, &loaded), 0);
    double lat = 0;
    EXPECT_EQ(Nv_Get_Pos_LLH(&loaded, nullptr, nullptr, &lat, nullptr, nullptr), 1);
    EXPECT_EQ(lat, 0.8);
    // The next whole save replaces both.
    EXPECT_EQ(Nv_Save(&st_, new_image.get(), 1), 0);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    EXPECT_EQ(0, std::memcmp(File_Bytes(path_).data(), new_image->bytes, 7752));
}

TEST_F(NvFileTest, ShortWriteKeepsPreviousFile) {
    auto old_image = Filled_Image();
    ASSERT_EQ(Nv_Save(&st_, old_image.get(), 1), 0);
    const auto old_bytes = File_Bytes(path_);
    LimitedWriter lw{100, 0, false};
    NvFileOps ops = Limited_Ops(&lw);
    NvStoreState st{};
    ASSERT_EQ(Nv_Setup_Store(&st, &ops, path_.c_str(), 1000), 0);
    auto new_image = Filled_Image();
    // Changes the position record, so the file would differ from old_bytes if this image had
    // reached it.
    Nv_Set_Pos_LLH(new_image.get(), 0, 0, 0, 0, 0, 0);
    // The result is 0 although the image was dropped; the unchanged file and the missing temporary
    // file are what show it.
    EXPECT_EQ(Nv_Save(&st, new_image.get(), 1), 0);
    EXPECT_EQ(st.save_counter, 1800u);  // counted as after a save
    EXPECT_EQ(File_Bytes(path_), old_bytes);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
}
