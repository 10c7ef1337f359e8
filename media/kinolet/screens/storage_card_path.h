// The storage card's folder as the screens see it ("\" + the card profile's folder, upper case;
// just "\" without a card profile) and the test whether a path lies on it.
#pragma once

#include <string>

namespace kinolet {

std::u16string StorageCardFolderText(const std::u16string& cardFolderName);
// Upper-cased path; with a second "\" only the part before it is compared, else the whole path.
bool IsOnStorageCard(const std::u16string& folderText, const std::u16string& path);

}  // namespace kinolet
