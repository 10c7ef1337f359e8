// "kor.cfg" read from the program's directory on the device's file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "ce/sim/device.h"
#include "engine/config/kor_config.h"

namespace {

class KorConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("kor_config_file_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    device_ = std::make_unique<ce::sim::Device>(opt);
  }
  void TearDown() override {
    device_.reset();
    std::filesystem::remove_all(root_);
  }

  void PutFile(const std::string& folder, const std::string& text) {
    std::filesystem::path dir = device_->FileSystemRoot() / folder;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "kor.cfg", std::ios::binary) << text;
  }

  // Reads with the program directory `dir`; returns whether the file was read.
  bool Read(const std::string& dir, KorConfig* cfg) {
    bool read = false;
    auto p = device_->NewProcess(u"Positor");
    p->Run([&] {
      Cfg_Set_Defaults(cfg);
      read = Cfg_Read_File(cfg, dir.c_str());
    });
    p->Terminate(0);
    return read;
  }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
};

TEST_F(KorConfigFile, ReadsTheFileBesideTheProgram) {
  PutFile("MyFlashDisk/Positor", "# engine settings\r\nbaudrate: 57600\r\nDSP_COM 3\r\nsbas_prn 300\r\n");
  KorConfig cfg;
  ASSERT_TRUE(Read("\\MyFlashDisk\\Positor\\", &cfg));
  EXPECT_EQ(cfg.engine.link_bit_rate, 57600u);
  EXPECT_EQ(std::u16string(cfg.host.dsp_port_name), u"COM3:");
  EXPECT_EQ(cfg.engine.sbas_prn, 44);
}

TEST_F(KorConfigFile, MissingFileKeepsTheDefaults) {
  KorConfig cfg;
  EXPECT_FALSE(Read("\\MyFlashDisk\\Positor\\", &cfg));
  EXPECT_EQ(cfg.engine.link_bit_rate, 115200u);
  EXPECT_EQ(std::u16string(cfg.host.dsp_port_name), u"COM1");
}

TEST_F(KorConfigFile, OverlongPathIsNotOpened) {
  std::string dir = "\\" + std::string(252, 'd') + "\\";  // 254 + "kor.cfg" = 261 characters
  KorConfig cfg;
  EXPECT_FALSE(Read(dir, &cfg));
  EXPECT_EQ(cfg.engine.link_bit_rate, 115200u);
}

}  // namespace
