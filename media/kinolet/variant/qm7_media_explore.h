// CQM7DialogMediaExplore: the device build's explorer, a picker for the media of the two storage
// roots ("\sdmmc" and "\MyFlashDisk") shown over the player, opening on its videos: "All Video",
// "All Music" and "All Photo" keep the first 500,
// file windows carry a kind label, and a tap on a root's up entry only plays the NG sound.
#pragma once

#include <memory>
#include <string>

#include "media/kinolet/screens/media_explore.h"

namespace kinolet {

class CQM7DialogMediaExplore : public CDialogMediaExplore {
 public:
  static constexpr const char16_t* kSoundFolder = u"\\ShellDisk\\Shell";
  static constexpr int32_t kTitleText = 2001;

  explicit CQM7DialogMediaExplore(mfc::CWnd* parent = nullptr);
  ~CQM7DialogMediaExplore() override;

  ce::BOOL OnInitDialog() override;
  bool CreateSkinControls() override;
  void RefreshCategory() override;
  int32_t OnStorageRemoved() override;
  // The OK and NG sounds on a button, sounds on; a non-zero extra value becomes its caption.
  virtual void SetClickSounds(CSkinImageButton* button, const char16_t* extra);

  const std::u16string& OkSound() const { return okSound_; }
  const std::u16string& NgSound() const { return ngSound_; }
  // The last tap sound played (a file path), empty before the first.
  const std::u16string& LastSound() const { return lastSound_; }
  CMediaFolder* AllVideo() const { return allVideo_.get(); }

  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

 protected:
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;
  void FillView(int32_t focus) override;
  void ShowList(CMediaFolder* list) override;
  void OnCloseRequest() override;
  void OnItemTapped(CWndMediaItem* window) override;

 private:
  void PlaySoundFile(const std::u16string& path);
  bool OnCard(const std::u16string& path) const { return IsOnStorageCard(path); }

  std::u16string okSound_;
  std::u16string ngSound_;
  std::u16string lastSound_;
};

}  // namespace kinolet
