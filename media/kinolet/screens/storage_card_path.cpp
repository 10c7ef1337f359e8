/*
 * Compares the first folder of a path with the card's folder text, after upper-casing the ASCII
 * letters a to z and leaving other characters alone.
 */
#include "media/kinolet/screens/storage_card_path.h"

namespace kinolet {
namespace {

std::u16string Upper(std::u16string s) {
  for (char16_t& c : s) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return s;
}

}  // namespace

std::u16string StorageCardFolderText(const std::u16string& cardFolderName) {
  std::u16string text(1, u'\\');
  text += Upper(cardFolderName);
  return text;
}

bool IsOnStorageCard(const std::u16string& folderText, const std::u16string& path) {
  if (folderText.empty()) return false;
  const std::u16string p = Upper(path);
  if (p.size() > 1) {
    // The search skips the leading backslash: "\Card\a.avi" is cut at 5 and gives "\CARD".
    const size_t slash = p.find(u'\\', 1);
    if (slash != std::u16string::npos) return p.substr(0, slash) == folderText;
  }
  return p == folderText;
}

}  // namespace kinolet
