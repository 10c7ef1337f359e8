// CImageTable: a process's view of the shared image table. The first process to load the
// library decodes the bitmaps of ImageTable.xml into the shared block; later processes wait
// until it is ready and draw with the same bitmap handles.
#pragma once

#include "app_shell/lumguilib/shared_image_table.h"
#include "app_shell/lumguilib/xml_object.h"
#include "ce/gdi.h"
#include "mfc/cstring.h"

class CImageTable : public CXmlObject {
 public:
  // programDir: the running program's folder with its trailing backslash.
  CImageTable(SharedImageTable& shared, mfc::CString programDir)
      : shared_(shared), programDir_(std::move(programDir)) {}

  // Library load: counts this process in; the first one becomes the loader, the others wait
  // (100 ms polls) until the loader is done.
  void Attach();
  // After Initialize, in the loader, whatever its result: the table is done, with the images
  // it got (so that no later process waits for a file that could not be read).
  void FinishLoad();
  // Library unload: the last process deletes the bitmaps and leaves the table unloaded, so
  // that the next process to load the library decodes them again.
  void Detach();

  bool IsLoader() const { return loader_; }
  SharedImageTable& Shared() const { return shared_; }

  int NameToIndex(const char16_t* name) const;
  ce::HBITMAP GetImage(int bitmap) const;
  ce::HBITMAP GetItemImage(int item) const;  // the bitmap an item is cut from
  // The item's rectangle in its bitmap; false for no such item.
  bool GetItemRect(int item, ce::RECT* rect) const;
  void Draw(ce::HDC dc, int item, bool alpha, const ce::RECT* dst, const ce::RECT* src) const;

 protected:
  void ParseXmlDoc() override;

 private:
  // false: stop reading the file.
  bool ReadBitmapElement(const XmlNode& element);

  SharedImageTable& shared_;
  mfc::CString programDir_;
  bool loader_ = false;
  bool attached_ = false;
};

// Decodes an image file into a bitmap of its own depth (32 with alpha, 24, ...); null on failure.
ce::HBITMAP DecodeImageBitmap(const char16_t* devicePath);
