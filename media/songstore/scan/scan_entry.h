// Entries of the music scan list: a found file with the extension it was found with.
#pragma once

#include "media/pictarn/lists/scan_item.h"
#include "mfc/cstring.h"

namespace songstore {

class CScanFileEntry : public media::CScanItem {
 public:
  CScanFileEntry(const mfc::CString& name, const mfc::CString& fullPath, const mfc::CString& extension)
      : CScanItem(name, fullPath), m_strExtension(extension) {}
  ~CScanFileEntry() override { delete m_pChild; }

  virtual bool IsFolder() const { return false; }
  const mfc::CString& extension() const { return m_strExtension; }

 private:
  mfc::CString m_strExtension;
  mfc::CString m_strText[3];
  media::CScanItem* m_pChild = nullptr;  // always null in this library
};

}  // namespace songstore
