// Downloaded contacts go into the contacts library of the calling process.
#include <algorithm>

#include "bluetooth/namebook/namebook_exports.h"
#include "bluetooth/pairlink/phonebook_sink.h"
#include "ce/sim/process_local.h"

namespace pairlink {

namespace {

// Both constants index the text fields of PimContactFields.
constexpr int kNameField = 0;
constexpr int kNumberField = 4;

class NamebookSink : public PhonebookSink {
 public:
  bool AddContact(const std::u16string& name, const std::u16string& number) override {
    // Zeroed first: the fields not filled stay empty, and the copied texts are terminated because
    // Put writes no zero itself.
    PimContactFields fields{};
    Put(&fields, kNameField, name);
    Put(&fields, kNumberField, number);
    return LumPimAddContact(&fields) != 0;
  }
  void DeleteAll() override { LumPimDeleteAllContact(); }
  bool SaveDatabase() override { return LumPimSaveDatabase() != 0; }
  // Drops a partial download by reading the database again instead of removing its contacts one by
  // one.
  void DiscardDownload() override { LumPimReadDatabase(); }

 private:
  static void Put(PimContactFields* f, int field, const std::u16string& text) {
    // Longer texts are cut to leave the last character of the field as the terminator.
    const size_t n = std::min<size_t>(text.size(), kPimFieldChars - 1);
    std::copy_n(text.begin(), n, f->text[field]);
  }
};

const ce::sim::ProcessLocal<NamebookSink> kSink;

}  // namespace

PhonebookSink* ContactsLibrarySink() { return &kSink.Get(); }

}  // namespace pairlink
