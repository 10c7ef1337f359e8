/*
 * Turns a parsed assistance command into the little-endian payload passed on to the engine. The
 * command number selects an expected field count, and a sentence with another count is refused
 * before any output is written. A writer then takes the fields in order from element 1 and appends
 * them, remembering any misfit until the end, when the caller gets either a length or -1. The
 * field count has to be taken from the sentence text, since the parsed command does not carry one.
 */
#include "engine/sentences/host_aid_command.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/base/le_bytes.h"

namespace {

// Builds a record field by field; any field that does not fit spoils the whole record.
class RecordWriter {
 public:
  RecordWriter(const HostCommand& c, uint8_t* out) : c_(c), out_(out) {}

  // The negated test also catches NaN, for which each comparison is false. After a misfit zeros
  // are written but the offset still advances.
  void Whole(int64_t lo, int64_t hi, int bytes) {
    const double v = Next();
    if (!(v >= static_cast<double>(lo) && v <= static_cast<double>(hi) && v == std::floor(v))) ok_ = false;
    // The step through int64_t keeps negative values defined: -3 in a signed byte becomes 0xFD.
    const uint32_t u = ok_ ? static_cast<uint32_t>(static_cast<int64_t>(v)) : 0;
    if (bytes == 1) out_[n_] = static_cast<uint8_t>(u);
    if (bytes == 2) Le_Put_U16(out_ + n_, static_cast<uint16_t>(u));
    if (bytes == 4) Le_Put_U32(out_ + n_, u);
    n_ += static_cast<size_t>(bytes);
  }
  void U8() { Whole(0, 0xFF, 1); }
  void I8() { Whole(-128, 127, 1); }
  void U16() { Whole(0, 0xFFFF, 2); }
  void U32() { Whole(0, 0xFFFFFFFFLL, 4); }
  void I32() { Whole(INT32_MIN, INT32_MAX, 4); }
  void F32() {
    const double v = Next();
    // Refuses NaN, infinities and doubles beyond the float range before the narrowing cast.
    if (!(std::fabs(v) <= FLT_MAX)) ok_ = false;
    Le_Put_F32(out_ + n_, ok_ ? static_cast<float>(v) : 0.0f);
    n_ += 4;
  }
  void F64() {
    Le_Put_F64(out_ + n_, Next());
    n_ += 8;
  }
  void Pad(int bytes) {
    std::memset(out_ + n_, 0, static_cast<size_t>(bytes));
    n_ += static_cast<size_t>(bytes);
  }
  int Result() const { return ok_ ? static_cast<int>(n_) : -1; }

 private:
  // Has no bounds check; the field counts accepted beforehand keep the index at 32 or below.
  double Next() { return c_.v[field_++]; }

  const HostCommand& c_;
  uint8_t* out_;
  size_t n_ = 0;
  int field_ = 1;
  bool ok_ = true;
};

// Fields of each command; 717 is counted from its first field.
int FieldsOf(int command, const HostCommand& c) {
  switch (command) {
    case 710:
      return 25;
    case 711:
      return 10;
    case 712:
      return 3;
    case 713:
      return 8;
    case 714:
      return 3;
    case 715:
      return 8;
    case 716:
      return 8;
    case 717:
      // At most 31 SVs, because the count itself takes one of the 32 fields.
      return c.v[1] >= 0 && c.v[1] <= 31 && c.v[1] == std::floor(c.v[1]) ? 1 + static_cast<int>(c.v[1]) : -1;
    default:
      return -1;
  }
}

// Each case must read exactly as many fields as FieldsOf reports; padding reads none. For 711 that
// is 1 + 1 + 8 = 10.
void WriteRecord(int command, RecordWriter& w, const HostCommand& c) {
  switch (command) {
    case 710:
      w.U8();
      w.Pad(3);
      for (int i = 0; i < 24; ++i) w.U32();
      break;
    case 711:
      w.U8();
      w.Pad(1);
      w.U16();
      for (int i = 0; i < 8; ++i) w.U32();
      break;
    case 712:
      w.U16();
      w.Pad(2);
      w.F64();
      w.F64();
      break;
    case 713:
      w.F64();
      w.F64();
      w.F64();
      w.F32();
      w.F32();
      w.U8();
      w.Pad(3);
      w.F32();
      w.U8();
      break;
    case 714:
      w.F64();
      w.U32();
      w.U32();
      break;
    case 715:
      for (int i = 0; i < 8; ++i) w.I8();
      break;
    case 716:
      w.I32();
      w.I32();
      w.U8();
      w.U8();
      w.I8();
      w.U8();
      w.U8();
      w.I8();
      break;
    case 717:
      w.U8();
      for (int i = 0; i < static_cast<int>(c.v[1]); ++i) w.U8();
      break;
    default:
      break;
  }
}

}  // namespace

bool Host_Is_Aid_Command(int command) { return command >= 710 && command <= 717; }

// Must agree with what Host_Parse_Sentence stores. "$PNVQ712,1,2,3*" has two commas after the
// first, and the "*" closes the third field; ended by CR instead, it counts 2.
int Host_Count_Fields(const char* text, size_t length) {
  if (text == nullptr || length < 9 || text[8] != ',') return 0;
  int fields = 0;
  for (size_t i = 9; i < length; ++i) {
    if (text[i] == ',') ++fields;
    if (text[i] == '*') return fields + 1;
    if (text[i] == '\r' || text[i] == '\n') return fields;
  }
  return fields;
}

// The largest payload is that of 710: 4 + 1 + 3 + 24 x 4 = 104 bytes, exactly kHostAidPayloadMax.
int Host_Aid_Payload(const HostCommand& command, int fields, uint8_t* out, size_t cap) {
  if (out == nullptr || cap < kHostAidPayloadMax) return -1;
  const int number = static_cast<int>(command.v[0]);
  if (!Host_Is_Aid_Command(number) || fields != FieldsOf(number, command)) return -1;
  Le_Put_U16(out, static_cast<uint16_t>(number));
  out[2] = 0;
  out[3] = 0;
  RecordWriter w(command, out + 4);
  WriteRecord(number, w, command);
  // When a field did not fit, out has already been written to, so its contents mean nothing after
  // -1.
  const int record = w.Result();
  return record < 0 ? -1 : 4 + record;
}
