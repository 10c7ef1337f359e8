/*
 * Writes a contact to a vCard file and reads the first card of a file back into a contact. Writing
 * builds the text from a copy of the contact, stores it in a working file, copies that to the
 * final name and deletes the working file. The final name is either generated in the card folder
 * or the caller's name with ".bak". Reading and checking share one pass that turns bytes into
 * lines and lines into fields; the check stops at the name, and a read with notes goes on to count
 * further cards.
 */
#include "bluetooth/namebook/vcard_file.h"

#include <cctype>
#include <string>
#include <string_view>

#include "app_shell/lumapilib/lumapi.h"
#include "bluetooth/namebook/vcard_reader.h"
#include "bluetooth/namebook/vcard_text.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/systime.h"
#include "mfc/cstring.h"

namespace {

constexpr ce::DWORD kCopyPauseMs = 10;
// Limits the first and the last name separately, so a generated file name has at most 100 + 100 +
// 14 + 3 + 4 = 221 characters.
constexpr int kNameChars = 100;

// A slash or backslash left in a name would be taken as a folder in the generated path.
bool IsNameForbidden(char16_t c) {
  return c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
         c == u'|';
}

// Reads the file in pieces and hands its bytes out one by one.
class FileBytes {
 public:
  explicit FileBytes(mfc::CFile& file) : file_(file) {}
  bool Next(uint8_t* byte) {
    // Both are 0 at the start, so the first call already fills the buffer.
    if (position_ == filled_) {
      filled_ = file_.Read(buffer_, sizeof buffer_);
      position_ = 0;
      if (filled_ == 0) return false;
    }
    *byte = buffer_[position_++];
    return true;
  }

 private:
  mfc::CFile& file_;
  uint8_t buffer_[4096];
  ce::UINT filled_ = 0;
  ce::UINT position_ = 0;
};

// "END:VCARD" or "BEGIN:VCARD" with or without its line end, in any case.
bool IsCardLine(const std::string& line, std::string_view tag) {
  std::string_view l(line);
  while (!l.empty() && (l.back() == '\r' || l.back() == '\n' || l.back() == ' ' || l.back() == '\t'))
    l.remove_suffix(1);
  // Only the line is upper-cased below, so the tag must be given in capitals.
  if (l.size() != tag.size()) return false;
  for (size_t i = 0; i < l.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(l[i])) != tag[i]) return false;
  return true;
}

// Applies the lines of the file's first card; stops after the first "N:" line when asked.
// The cards after the first are only counted.
bool ApplyFile(const char16_t* path, CPimContact& contact, bool untilName, VCardReadNotes* notes) {
  // Reset before the first return, so a file that cannot be opened leaves zero counts.
  if (notes != nullptr) *notes = {};
  if (path == nullptr) return false;
  mfc::CFile file;
  if (!file.Open(path, mfc::CFile::modeRead | mfc::CFile::shareDenyWrite)) return false;
  // Points to a local object, so it has to be cleared before this function returns.
  contact.m_pVCardFile = &file;
  FileBytes bytes(file);
  VCardLineReader reader([&bytes](uint8_t* b) { return bytes.Next(b); });
  VCardReader card(contact);
  std::string line;
  bool cardEnded = false;
  while (reader.Next(&line)) {
    if (cardEnded) {
      // Without notes nobody needs the count, and the rest of the file is not read.
      if (notes == nullptr) break;
      if (IsCardLine(line, "BEGIN:VCARD")) ++notes->moreCards;
      continue;
    }
    if (IsCardLine(line, "END:VCARD")) {
      cardEnded = true;
      continue;
    }
    if (card.Apply(line) && untilName) break;
  }
  // Also runs after an early stop, and has to come before the count of left-out numbers is taken.
  card.Finish();
  if (notes != nullptr) notes->numbersLeftOut = card.NumbersLeftOut();
  contact.m_pVCardFile = nullptr;
  file.Close();
  // True means that the file could be opened, whatever its lines held.
  return true;
}

bool FileExists(const mfc::CString& path) { return ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES; }

// "\SDMMC\Contacts\<first><last><yyyymmddhhmmss><ms>.vcf" with the first free last three digits.
mfc::CString CardFileName(const CPimContact& c) {
  ce::SYSTEMTIME t{};
  ce::GetLocalTime(&t);
  const mfc::CString first = c.m_field[kPimFirstName].Left(kNameChars);
  const mfc::CString last = c.m_field[kPimLastName].Left(kNameChars);
  // A start value from the tick count; the loop wraps around, for example 998, 999, 0, 1, and
  // tries each of the 1000 endings once.
  const ce::DWORD start = ce::GetTickCount() % 1000;
  for (ce::DWORD k = 0; k < 1000; ++k) {
    mfc::CString name;
    name.Format(u"%s%s%s%04d%02d%02d%02d%02d%02d%03d.vcf", kCardContactsFolder, first.GetString(), last.GetString(),
                static_cast<int>(t.wYear), static_cast<int>(t.wMonth), static_cast<int>(t.wDay),
                static_cast<int>(t.wHour), static_cast<int>(t.wMinute), static_cast<int>(t.wSecond),
                static_cast<int>((start + k) % 1000));
    if (!FileExists(name)) return name;
  }
  // All endings of this second are taken; the caller treats the empty name as failure.
  return {};
}

// The given name without one trailing ".vcf" in any case.
mfc::CString WithoutVcfExtension(const char16_t* fileName) {
  mfc::CString name(fileName);
  // Removes one extension only: "a.vcf.vcf" becomes "a.vcf".
  if (name.GetLength() >= 4 && name.Right(4).CompareNoCase(u".vcf") == 0) name = name.Left(name.GetLength() - 4);
  return name;
}

}  // namespace

bool WriteVCardFile(const CPimContact& source, const char16_t* fileName) {
  // A copy, so the spaces put into the names below do not reach the caller's contact.
  CPimContact contact;
  contact.CopyFieldsFrom(source);
  mfc::CString working;
  mfc::CString final;
  if (fileName == nullptr) {
    for (const int f : {kPimFirstName, kPimLastName}) {
      for (int i = 0; i < contact.m_field[f].GetLength(); ++i) {
        if (IsNameForbidden(contact.m_field[f][i])) contact.m_field[f].SetAt(i, u' ');
      }
    }
    mfc::CString folder;
    working.Format(u"%s%s.vcf", LumCurrentDir(folder, nullptr).GetString(), u"__Temp");
    final = CardFileName(contact);
    if (final.IsEmpty()) return false;
  } else {
    working = WithoutVcfExtension(fileName);
    final = working + u".bak";
  }
  const std::string card = BuildVCard(contact);
  {
    mfc::CFile file;
    if (!file.Open(working, mfc::CFile::modeCreate | mfc::CFile::modeWrite)) return false;
    const bool written = file.Write(card.data(), static_cast<ce::UINT>(card.size()));
    // Closed before the copy and before the deletion, which both need the file by name.
    file.Close();
    if (!written) {
      ce::DeleteFile(working);
      return false;
    }
  }
  ce::Sleep(kCopyPauseMs);
  // A card export never replaces an earlier card; a named export replaces its ".bak".
  const bool copied = ce::CopyFile(working, final, fileName == nullptr ? ce::TRUE : ce::FALSE);
  ce::Sleep(kCopyPauseMs);
  // Deleted even when the copy failed, so that no working file stays behind.
  const bool deleted = ce::DeleteFile(working);
  return copied && deleted;
}

bool ReadVCardFile(const char16_t* path, CPimContact& contact, VCardReadNotes* notes) {
  return ApplyFile(path, contact, false, notes);
}

bool CheckVCardFile(const char16_t* path) {
  CPimContact scratch;
  return ApplyFile(path, scratch, true, nullptr);
}
