// The power goes at every file operation of a save of "\nvqgps.dat" on the device: the next
// start loads the image saved before or the new one, whole, never a fresh store.
#include <gtest/gtest.h>

#include <cstring>

#include "ce/sim/device.h"
#include "engine/store/nv_file.h"
#include "engine/store/nv_image.h"
#include "engine/store/nv_layout.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace nv_power_cut_test {

namespace fs = std::filesystem;

// An image of one generation: a valid store whose clear-request words tell the generations
// apart.
NvImage Generation(int n) {
  NvImage nv{};
  Nv_Load_From_Bytes(&nv, nullptr, 0);
  for (int i = 0; i < n; ++i) Nv_Set_Clear_Request(&nv, nvl::kClearRequests.offset + 4 * static_cast<uint32_t>(i));
  return nv;
}

std::vector<ce::sim::FileOp> OnDevice(const powercut::RunRequest& r, const std::function<void()>& fn) {
  return r.RunOnDevice(u"Positor.exe", fn);
}

void Save(const NvImage& nv) {
  NvStoreState st{};
  ASSERT_EQ(Nv_Setup_Store(&st, Nv_Device_File_Ops(), "\\nvqgps.dat", 1000), 0);
  Nv_Save(&st, &nv, 1);
}

TEST(NvPowerCut, TheStoreIsOldOrNewAtEveryCutOfASave) {
  const NvImage oldImage = Generation(1), newImage = Generation(2);
  ASSERT_NE(std::memcmp(oldImage.bytes, newImage.bytes, nvl::kImageSize), 0);
  powercut::Scenario s;
  s.name = "nvqgps.dat";
  s.prepare = [&](const fs::path& root) { OnDevice({root, std::nullopt, {}}, [&] { Save(oldImage); }); };
  s.run = [&](const powercut::RunRequest& r) { return OnDevice(r, [&] { Save(newImage); }); };
  s.check = [&](const fs::path& root, std::string* detail) {
    NvImage loaded{};
    int result = -1;
    OnDevice({root, std::nullopt, {}}, [&] {
      NvStoreState st{};
      Nv_Setup_Store(&st, Nv_Device_File_Ops(), "\\nvqgps.dat", 1000);
      result = Nv_Load(&st, &loaded);
    });
    *detail = "load " + std::to_string(result);
    if (result != 0) return powercut::Found::Lost;
    if (std::memcmp(loaded.bytes, oldImage.bytes, nvl::kImageSize) == 0) return powercut::Found::Old;
    if (std::memcmp(loaded.bytes, newImage.bytes, nvl::kImageSize) == 0) return powercut::Found::New;
    return powercut::Found::Lost;
  };
  const powercut::SweepTable t =
      powercut::SweepKeepsOldOrNew(s, 4);  // the new copy made and written, the old one deleted, the move
  EXPECT_GT(t.New(), 0u);                  // a cut after the old file went still finds the whole new copy
}

}  // namespace nv_power_cut_test
