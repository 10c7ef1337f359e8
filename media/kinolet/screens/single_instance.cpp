/*
 * Decides by a named mutex whether this process is the first player. Claim keeps the handle when
 * the mutex is new, and the destructor releases it. A later process calls HandOver, which stores
 * the file parameter before sending the message, so the first player finds it when the message
 * arrives.
 */
#include "media/kinolet/screens/single_instance.h"

#include "ce/kernel.h"
#include "ce/windows.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/services/file_util.h"
#include "media/kinolet/services/reg_mng.h"

namespace kinolet {

CSingleInstance::~CSingleInstance() {
  if (mutex_ != ce::HANDLE{}) ce::CloseHandle(mutex_);
}

bool CSingleInstance::Claim() {
  if (mutex_ != ce::HANDLE{}) return true;
  const ce::HANDLE m = ce::CreateMutex(nullptr, ce::TRUE, kMutexName);
  if (m == ce::HANDLE{}) return false;
  // CreateMutex also returns a valid handle for an existing mutex. It has to be closed, or this
  // process would keep the name alive after the first one ends.
  if (ce::GetLastError() == ce::ERROR_ALREADY_EXISTS) {
    ce::CloseHandle(m);
    return false;
  }
  mutex_ = m;
  return true;
}

bool CSingleInstance::HandOver(const std::u16string& fileName) {
  const ce::HWND first = ce::FindWindow(nullptr, kPlayerWindowTitle);
  if (!fileName.empty() && CFileUtil::FileExists(fileName.c_str())) {
    TheRegMng().SetTextValue(kParamNewItem, fileName.c_str());
    if (first) ce::SendMessage(first, kMsgNewItem, 0, 0);
  }
  if (first) {
    ce::ShowWindow(first, ce::SW_SHOW);
    // Owned windows stay above their owner, so they come to the front with it.
    ce::SetForegroundWindow(first);
  }
  return false;
}

}  // namespace kinolet
