// Deployer's full-screen window: a status line and, one second after it opens, the whole
// installation run from its timer (check, clean, install, restart), or the question whether
// to replace the running shell.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ce/gdi.h"
#include "install/deployer/deployer_config.h"
#include "mfc/cwnd.h"

namespace deployer {

inline constexpr ce::UINT kIddDeployer = 102;
inline constexpr int kIdcStatus = 1000;
inline constexpr ce::UINT_PTR kTimerStart = 1;
inline constexpr const char16_t* kCaption = u"Deployer";
inline constexpr uint32_t kIoctlHardwareSku = 0x01012304;
inline constexpr uint32_t kIoctlRestart = 0x01012364;
inline constexpr ce::DWORD kWindowCloseLimitMs = 10000;

class CDeployerDlg : public mfc::CDialog {
 public:
  CDeployerDlg();
  ce::BOOL OnInitDialog() override;

 protected:
  void OnTimer(ce::UINT_PTR id) override;
  void OnDestroy() override;

 private:
  void SetStatus(const std::u16string& text);
  static uint32_t QuerySku();
  bool CheckPackageCrc(size_t package);
  bool CheckEveryPackage();
  void InstallAll();
  void InstallShellPackage();
  void InstallOtherPackage(size_t package);
  void RunInstaller(const std::u16string& cab);
  void CleanForInstall();
  void CloseShell();
  void WaitShellDiskGone();
  void Restart();
  void FlushBeforeRestart();
  void WriteDummy();

  DeployerConfig config_;
  uint32_t sku_ = 1;
  std::u16string folder_;
  const std::u16string shellDisk_ = u"\\ShellDisk";
  const std::u16string shellProgram_ = u"\\ShellDisk\\Shell\\Wynshell.exe";
  ce::HFONT dialogFont_{};  // the dialog's own font
  ce::HFONT statusFont_{};  // a smaller size of it the status line takes for a long text
};

}  // namespace deployer
