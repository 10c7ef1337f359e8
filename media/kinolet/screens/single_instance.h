// The player's single-instance rule: the first process that creates the mutex
// "Kestova_Player_Global_Mutex" owns the screens; a later one hands its file to the first
// (parameter 94 and message 2025), brings the first to the front and ends.
#pragma once

#include <string>

#include "ce/types.h"

namespace kinolet {

class CSingleInstance {
 public:
  static constexpr const char16_t* kMutexName = u"Kestova_Player_Global_Mutex";
  static constexpr ce::UINT kMsgNewItem = 2025;
  static constexpr int32_t kParamNewItem = 94;

  CSingleInstance() = default;
  ~CSingleInstance();
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  // True for the first instance (the mutex is kept until destruction).
  bool Claim();
  bool IsFirst() const { return mutex_ != ce::HANDLE{}; }
  // A second instance: stores an existing file as parameter 94, sends 2025 to the first
  // instance's window and raises it. Returns false: the second instance ends.
  bool HandOver(const std::u16string& fileName);

 private:
  ce::HANDLE mutex_{};
};

}  // namespace kinolet
