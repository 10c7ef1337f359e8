/*
 * Turns the settings record into its 704-byte file image and back. ForEachField holds the single
 * field list and calls a visitor with an offset and either a run of bytes or a 32-bit word; the
 * visitor's two overloads then copy the run or convert the word. Encoder writes from the record
 * into the image, Decoder the other way, so the two directions cannot disagree about where a field
 * lies.
 */
#include "app_shell/lumapilib/registry_backup_record.h"

#include <cstring>

#include "app_shell/lumapilib/lum_registry.h"

namespace {

// Every field of the record as (offset, bytes) for the byte fields and (offset, word) for
// the integers; both directions walk the same list.
template <class Record, class Visit>
void ForEachField(Record& r, Visit&& visit) {
  visit(offsetof(RegistryBackupRecord, calibration), r.calibration, sizeof r.calibration);
  // Each word carries its own offset, so the order of the entries does not affect the result.
  // Array elements are listed one by one, 4 bytes apart: favourites[5] lies at 296 + 20 = 316. A
  // word left out here would be written as zero and read back as zero.
  const std::pair<size_t, uint32_t*> words[] = {
      {offsetof(RegistryBackupRecord, calibrationLength), &r.calibrationLength},
      {offsetof(RegistryBackupRecord, unused204), &r.unused204},
      {offsetof(RegistryBackupRecord, fmFrequency), &r.fmFrequency},
      {offsetof(RegistryBackupRecord, volume), &r.volume},
      {offsetof(RegistryBackupRecord, keyClick), &r.keyClick},
      {offsetof(RegistryBackupRecord, screenTap), &r.screenTap},
      {offsetof(RegistryBackupRecord, mute), &r.mute},
      {offsetof(RegistryBackupRecord, fmOn), &r.fmOn},
      {offsetof(RegistryBackupRecord, batteryTimeout), &r.batteryTimeout},
      {offsetof(RegistryBackupRecord, acTimeout), &r.acTimeout},
      {offsetof(RegistryBackupRecord, useBattery), &r.useBattery},
      {offsetof(RegistryBackupRecord, useExt), &r.useExt},
      {offsetof(RegistryBackupRecord, battBrightness), &r.battBrightness},
      {offsetof(RegistryBackupRecord, acBrightness), &r.acBrightness},
      {offsetof(RegistryBackupRecord, turnOnByTapping), &r.turnOnByTapping},
      {offsetof(RegistryBackupRecord, unused260), &r.unused260},
      {offsetof(RegistryBackupRecord, acUserIdle), &r.acUserIdle},
      {offsetof(RegistryBackupRecord, battUserIdle), &r.battUserIdle},
      {offsetof(RegistryBackupRecord, unused272), &r.unused272[0]},
      {offsetof(RegistryBackupRecord, unused272) + 4, &r.unused272[1]},
      {offsetof(RegistryBackupRecord, unused272) + 8, &r.unused272[2]},
      {offsetof(RegistryBackupRecord, textLanguage), &r.textLanguage},
      {offsetof(RegistryBackupRecord, voiceLanguage), &r.voiceLanguage},
      {offsetof(RegistryBackupRecord, shellLanguage), &r.shellLanguage},
      {offsetof(RegistryBackupRecord, favourites), &r.favourites[0]},
      {offsetof(RegistryBackupRecord, favourites) + 4, &r.favourites[1]},
      {offsetof(RegistryBackupRecord, favourites) + 8, &r.favourites[2]},
      {offsetof(RegistryBackupRecord, favourites) + 12, &r.favourites[3]},
      {offsetof(RegistryBackupRecord, favourites) + 16, &r.favourites[4]},
      {offsetof(RegistryBackupRecord, favourites) + 20, &r.favourites[5]},
      {offsetof(RegistryBackupRecord, favouriteCount), &r.favouriteCount},
      {offsetof(RegistryBackupRecord, timeStyle), &r.timeStyle},
      {offsetof(RegistryBackupRecord, autoDst), &r.autoDst},
  };
  for (const auto& [offset, word] : words) visit(offset, word);
  visit(offsetof(RegistryBackupRecord, timeZone), r.timeZone, sizeof r.timeZone);
  visit(offsetof(RegistryBackupRecord, dateStyle), r.dateStyle, sizeof r.dateStyle);
  // With this run the list covers the whole image: byte runs of 200 + 172 + 100 + 100 = 572 bytes
  // and 33 words of 4 bytes, 704 together.
  visit(offsetof(RegistryBackupRecord, unused604), r.unused604, sizeof r.unused604);
}

// Holds a reference, so the temporary visitor passed to ForEachField still fills the caller's
// array.
struct Encoder {
  RegistryBackupBytes& out;
  void operator()(size_t offset, const uint8_t* bytes, size_t size) { std::memcpy(&out[offset], bytes, size); }
  // Goes through a byte-order conversion instead of memcpy, so the file does not depend on the
  // processor: 0x01020304 is stored as 04 03 02 01.
  void operator()(size_t offset, const uint32_t* word) { Lum_Store_Le32(&out[offset], *word); }
};

struct Decoder {
  const RegistryBackupBytes& in;
  void operator()(size_t offset, uint8_t* bytes, size_t size) { std::memcpy(bytes, &in[offset], size); }
  void operator()(size_t offset, uint32_t* word) { *word = Lum_Load_Le32(&in[offset]); }
};

}  // namespace

RegistryBackupBytes Backup_Record_Encode(const RegistryBackupRecord& r) {
  RegistryBackupBytes out{};
  // ForEachField hands out writable pointers because Decoder stores through them, so the const
  // record is copied first.
  RegistryBackupRecord copy = r;
  ForEachField(copy, Encoder{out});
  return out;
}

// Takes any bytes and checks no value; Backup_File_Read tests calibrationLength after this call.
RegistryBackupRecord Backup_Record_Decode(const RegistryBackupBytes& bytes) {
  RegistryBackupRecord r{};
  ForEachField(r, Decoder{bytes});
  return r;
}
