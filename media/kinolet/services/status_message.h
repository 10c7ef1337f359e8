// CStatusMessage: the process-wide status-text channel (code 1800 with the text).
#pragma once

#include <cstdint>
#include <string>

#include "media/kinolet/services/notifier.h"

namespace kinolet {

class CStatusMessage : public CNotifier {
 public:
  static constexpr size_t kMaxText = 255;
  // Stores (at most 255 characters), counts and notifies 1800 with the stored text.
  void Post(const char16_t* text);
  std::u16string GetText();
  int32_t PostCount() const { return posts_; }

 private:
  CSimpleLock textLock_;
  int32_t posts_ = 0;
  std::u16string text_;
};

CStatusMessage& TheStatusMessage();

}  // namespace kinolet
