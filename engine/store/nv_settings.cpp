/*
 * Moves two groups of engine settings between plain structs and fixed-offset byte records in the
 * non-volatile image. Encoder and decoder share their offsets, so a field moved in one must move
 * in the other, and records already stored would then read wrongly. Loading goes through Nv_Check
 * and storing ends with Nv_Seal. At engine start the Check functions load a record, test its
 * ranges and write a replacement or correction where needed; the struct they fill is the engine's
 * copy.
 */
#include "engine/store/nv_settings.h"

#include <cstring>

#include "engine/base/le_bytes.h"

using namespace nvl;

// The payload starts 4 bytes into its record, so the loads and stores below work at Nv_Record + 4.
static_assert(kFixRate.size == 4 + kNvFixRateBytes);
static_assert(kSettings.size == 4 + kNvSettingsBytes);

void Nv_Encode_Fix_Rate(const NvFixRate* in, uint8_t out[kNvFixRateBytes]) {
  std::memset(out, 0, kNvFixRateBytes);
  Le_Put_U32(out + 0, in->fix_interval);
  Le_Put_U32(out + 4, in->on_time);
  Le_Put_U32(out + 8, in->cycle_time);
  Le_Put_F32(out + 12, in->h_limit);
  Le_Put_F32(out + 16, in->v_limit);
  Le_Put_U16(out + 20, in->limit1);
  Le_Put_U16(out + 22, in->limit2);
  Le_Put_I16(out + 24, in->mode);
}

void Nv_Decode_Fix_Rate(const uint8_t in[kNvFixRateBytes], NvFixRate* out) {
  out->fix_interval = Le_Get_U32(in + 0);
  out->on_time = Le_Get_U32(in + 4);
  out->cycle_time = Le_Get_U32(in + 8);
  out->h_limit = Le_Get_F32(in + 12);
  out->v_limit = Le_Get_F32(in + 16);
  out->limit1 = Le_Get_U16(in + 20);
  out->limit2 = Le_Get_U16(in + 22);
  out->mode = Le_Get_I16(in + 24);
}

void Nv_Encode_Settings(const NvSettings* in, uint8_t out[kNvSettingsBytes]) {
  // Clears the gaps between the fields (6-7, 21-23, 33-35, 51 and 58-59), so old bytes do not stay
  // in the sealed record.
  std::memset(out, 0, kNvSettingsBytes);
  Le_Put_I32(out + 0, in->dgps_mode);
  out[4] = in->sbas_on;
  out[5] = in->byte9;
  Le_Put_I32(out + 8, in->setting1);
  Le_Put_I32(out + 12, in->setting2);
  Le_Put_U32(out + 16, in->baud_rate);
  out[20] = in->option_byte;
  Le_Put_I32(out + 24, in->flag_a);
  Le_Put_I32(out + 28, in->flag_b);
  out[32] = in->sbas_prn;
  Le_Put_I32(out + 36, in->sbas_test_flag);
  Le_Put_I32(out + 40, in->rx_mode);
  std::memcpy(out + 44, in->output_rates, 7);
  Le_Put_I32(out + 52, in->datum);
  out[56] = in->byte6;
  out[57] = in->byte7;
}

void Nv_Decode_Settings(const uint8_t in[kNvSettingsBytes], NvSettings* out) {
  *out = NvSettings{};
  out->dgps_mode = Le_Get_I32(in + 0);
  out->sbas_on = in[4];
  out->byte9 = in[5];
  out->setting1 = Le_Get_I32(in + 8);
  out->setting2 = Le_Get_I32(in + 12);
  out->baud_rate = Le_Get_U32(in + 16);
  out->option_byte = in[20];
  out->flag_a = Le_Get_I32(in + 24);
  out->flag_b = Le_Get_I32(in + 28);
  out->sbas_prn = in[32];
  out->sbas_test_flag = Le_Get_I32(in + 36);
  out->rx_mode = Le_Get_I32(in + 40);
  std::memcpy(out->output_rates, in + 44, 7);
  out->datum = Le_Get_I32(in + 52);
  out->byte6 = in[56];
  out->byte7 = in[57];
}

int Nv_Load_Fix_Rate(const NvImage* nv, NvFixRate* out) {
  *out = NvFixRate{};
  if (!Nv_Check(nv, kFixRate)) return 0;
  Nv_Decode_Fix_Rate(Nv_Record(nv, kFixRate) + 4, out);
  return 1;
}

void Nv_Store_Fix_Rate(NvImage* nv, const NvFixRate* in) {
  uint8_t* p = Nv_Record(nv, kFixRate);
  std::memset(p + 4, 0, kFixRate.size - 4);
  Nv_Encode_Fix_Rate(in, p + 4);
  Nv_Seal(nv, kFixRate);
}

int Nv_Load_Settings(const NvImage* nv, NvSettings* out) {
  *out = NvSettings{};
  if (!Nv_Check(nv, kSettings)) return 0;
  Nv_Decode_Settings(Nv_Record(nv, kSettings) + 4, out);
  return 1;
}

void Nv_Store_Settings(NvImage* nv, const NvSettings* in) {
  Nv_Encode_Settings(in, Nv_Record(nv, kSettings) + 4);
  Nv_Seal(nv, kSettings);
}

int Nv_Fix_Rate_Fields_OK(const NvFixRate* r) {
  return r->fix_interval >= 200 && r->fix_interval <= 10000 && (r->on_time == 0 || r->on_time >= 200) &&
         r->cycle_time <= 86400 && r->limit1 <= 3000 && r->limit2 <= 3000 && r->mode <= 1;
}

int Nv_Settings_Fields_OK(const NvSettings* s) {
  const uint32_t b = s->baud_rate;
  const bool baud_ok = b == 4800 || b == 9600 || b == 14400 || b == 19200 || b == 38400 || b == 57600 || b == 115200;
  // PRN 0 is accepted beside 120 to 138; a 119 or 139 rejects the whole record.
  return s->dgps_mode < 4 && s->setting1 < 4 && s->setting2 < 4 && baud_ok && s->flag_a < 2 && s->flag_b < 2 &&
         (s->sbas_prn == 0 || (s->sbas_prn >= 120 && s->sbas_prn <= 138)) && s->sbas_test_flag < 2 && s->rx_mode < 6 &&
         s->datum < 223 && s->byte7 != 0xFF;
}

uint32_t Nv_Default_Fix_Interval(uint32_t key_fix_interval) {
  if (key_fix_interval == 0) return 1000;  // no division by zero
  // Integer division rounds down: key 300 gives k = 3 and 333 ms, key 150 gives k = 6 and falls
  // back to 1000 ms. Key 1500 gives k = 0, which the range test catches before it can divide.
  const uint32_t k = 1000 / key_fix_interval;
  return (k >= 1 && k <= 5) ? 1000 / k : 1000;
}

void Nv_Check_Fix_Rate(NvImage* nv, uint32_t key_fix_interval, NvFixRate* out) {
  const int valid = Nv_Load_Fix_Rate(nv, out);
  // A record that passes Nv_Check but has a field out of range is replaced as well. The new one is
  // zero apart from fix_interval, so periodic mode is off.
  if (valid && Nv_Fix_Rate_Fields_OK(out)) return;
  *out = NvFixRate{};
  out->fix_interval = Nv_Default_Fix_Interval(key_fix_interval);
  Nv_Store_Fix_Rate(nv, out);
}

void Nv_Check_Settings(NvImage* nv, const NvSettingsDefaults* d, NvSettings* out) {
  const int valid = Nv_Load_Settings(nv, out);
  if (!valid || !Nv_Settings_Fields_OK(out)) {
    out->dgps_mode = d->dgps_mode;
    out->sbas_on = d->dgps_mode == 2 ? 1 : 0;
    out->byte9 = 0;
    out->setting1 = 1;
    out->setting2 = 3;
    out->option_byte = 0;
    out->flag_a = 1;
    out->flag_b = 0;
    out->sbas_prn = d->sbas_prn;
    // The stored flag is the inverse of the key: test mode 0 stores 1, any other value stores 0.
    out->sbas_test_flag = d->sbas_test_mode == 0 ? 1 : 0;
    out->rx_mode = 0;
    out->datum = d->datum;
    Nv_Store_Settings(nv, out);
  } else if (out->rx_mode == 1) {
    // rx_mode 1 does not outlive an engine start: it goes back to 0 and the record is stored
    // again, with the other fields as loaded.
    out->rx_mode = 0;
    Nv_Store_Settings(nv, out);
  }
}
