// CScanItem: the element of a scan list, a file's name and full path. Derived items draw it.
#pragma once

#include "mfc/cstring.h"

namespace media {

class CScanItem {
 public:
  CScanItem(const mfc::CString& name, const mfc::CString& fullPath) : name_(name), fullPath_(fullPath) {}
  virtual ~CScanItem() = default;
  CScanItem(const CScanItem&) = delete;
  CScanItem& operator=(const CScanItem&) = delete;

  mfc::CString GetName() const { return name_; }
  const mfc::CString& fullPath() const { return fullPath_; }
  bool onCard() const { return onCard_; }

 protected:
  mfc::CString name_;
  mfc::CString fullPath_;
  bool onCard_ = false;
};

}  // namespace media
