// Writes the seed corpora of the structure-aware fuzz targets from the real data of the data
// folder: subframes of broadcast ephemerides, RTCM streams with their SVs and IODEs and the
// station's position, SBAS messages of the receiver log, and a store image with their records.
//   fuzz_seed_writer <data folder (holding gnss/)> <source tree root>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/store/nv_image.h"
#include "engine/store/nv_records.h"
#include "engine/navmsg/word_parity.h"
#include "tools/testsupport/nav_encoder.h"
#include "tools/testsupport/rinex_nav.h"
#include "tools/testsupport/sbas_log.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Write(const std::string& dir, const std::string& name, const Bytes& b) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void Put24(Bytes* b, uint32_t w) {
  b->push_back(static_cast<uint8_t>(w >> 16));
  b->push_back(static_cast<uint8_t>(w >> 8));
  b->push_back(static_cast<uint8_t>(w));
}

// A transmitted subframe in the subframe target's form: head byte, then words 3-10.
void PutSubframe(Bytes* b, const NavEncSubframe& tx, uint8_t page_bits) {
  SubframeWords sf;
  NavEnc_Decode_Subframe(tx, &sf);
  const uint32_t id = (sf.words[1] >> 2) & 7u;
  b->push_back(static_cast<uint8_t>((id - 1) | page_bits));
  for (int w = 2; w < 10; ++w) Put24(b, sf.words[w]);
}

void SubframeSeeds(const RinexNavFile& nav, const std::string& dir) {
  // Subframes 1-3 of the first records of three SVs, then their almanac pages, page 18 and page 25.
  int written = 0;
  Bytes all = {0, 0, 52};
  for (const RinexNavEph& r : nav.eph) {
    if (written == 3) break;
    NavEncEph e;
    NavEnc_From_Rinex(r, &e);
    NavEncSubframe sf[3];
    NavEnc_Ephemeris(e, static_cast<uint32_t>(r.toc_sow / 6), sf);
    Bytes b = {0, 0, 52};
    for (const NavEncSubframe& s : sf) PutSubframe(&b, s, 0);
    NavEncAlm a;
    a.sv = e.sv;
    a.e = e.e;
    a.toa = 61440;
    a.sqrt_a = e.sqrt_a;
    a.omega0 = e.omega0;
    a.omega = e.omega;
    a.m0 = e.m0;
    a.delta_i = e.i0 - 0.3 * M_PI;
    a.omega_dot = e.omega_dot;
    a.af0 = e.af0;
    a.af1 = e.af1;
    NavEncSubframe page;
    NavEnc_Almanac_Page(a, static_cast<uint32_t>(r.toc_sow / 6) + 3, &page);
    PutSubframe(&b, page, 0);
    Write(dir, "eph_alm_sv" + std::to_string(e.sv), b);
    all.insert(all.end(), b.begin() + 3, b.end());
    ++written;
  }
  NavEncIonoUtc p;
  const RinexNavHeader& h = nav.header;
  for (int i = 0; i < 4; ++i) {
    p.alpha[i] = static_cast<int>(std::lround(h.alpha[i] / std::ldexp(1.0, i == 0 ? -30 : i == 1 ? -27 : -24)));
    p.beta[i] = static_cast<int>(std::lround(h.beta[i] / std::ldexp(1.0, i == 0 ? 11 : i == 1 ? 14 : 16)));
  }
  p.dt_ls = p.dt_lsf = h.leap_seconds;
  NavEncSubframe page18;
  NavEnc_Iono_Utc_Page(p, 100, &page18);
  Bytes b18 = {0, 0, 52};
  PutSubframe(&b18, page18, 1 << 3);
  Write(dir, "page18", b18);
  uint8_t health24[24] = {}, health8[8] = {};
  NavEncSubframe h1, h2;
  NavEnc_Health_1_24_Page(15, 52, health24, 101, &h1);
  NavEnc_Health_25_32_Page(health8, 102, &h2);
  Bytes b25 = {0, 0, 52};
  PutSubframe(&b25, h1, 2 << 3);
  PutSubframe(&b25, h2, 2 << 3);
  Write(dir, "page25", b25);
  all.insert(all.end(), b18.begin() + 3, b18.end());
  all.insert(all.end(), b25.begin() + 3, b25.end());
  Write(dir, "all_pages", all);
  Bytes flipped = all;
  flipped[0] = 1;
  flipped[1] = 77;
  Write(dir, "flipped", flipped);
}

// The navigation-message stage's form: four head bytes, then 44-byte entries (new flag, SV, word
// error mask, ten data words) - subframes 1-3 of two SVs' first records in one epoch, then their
// next records' subframes in the next.
void NavMsgSeeds(const RinexNavFile& nav, const std::string& dir) {
  auto entry = [](Bytes* b, int sv, const NavEncSubframe& tx) {
    SubframeWords sf;
    NavEnc_Decode_Subframe(tx, &sf);
    b->push_back(1);
    b->push_back(static_cast<uint8_t>(sv));
    b->push_back(0);
    b->push_back(0);
    for (uint32_t w : sf.words) {
      for (int k = 0; k < 4; ++k) b->push_back(static_cast<uint8_t>(w >> (8 * k)));
    }
  };
  // Flags 0, elevation base 30, receiver time known, week 1024 + 4 * 80 (2005).
  Bytes b = {0, 30, 0x05, 80};
  int n = 0;
  for (const RinexNavEph& r : nav.eph) {
    if (n == 5) break;
    NavEncEph e;
    NavEnc_From_Rinex(r, &e);
    NavEncSubframe sf[3];
    NavEnc_Ephemeris(e, static_cast<uint32_t>(r.toc_sow / 6), sf);
    for (const NavEncSubframe& s : sf) entry(&b, e.sv, s);
    ++n;
  }
  Write(dir, "real_ephemerides", b);
}

// RTCM stream in the RTCM targets' form: type 3 with the station's position, types 1, 9 and 2
// with the SVs and IODEs of the first epoch's records.
void RtcmSeeds(const RinexNavFile& nav, const double station[3], const std::string& dir1, const std::string& dir2) {
  Bytes t3 = {3, 4, 0x59};
  uint8_t xyz[12];
  for (int i = 0; i < 3; ++i) {
    const int32_t v = static_cast<int32_t>(std::lround(station[i] * 100.0));
    for (int k = 0; k < 4; ++k) xyz[4 * i + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * k));
  }
  t3.insert(t3.end(), xyz, xyz + 12);
  // Corrections: scale 0, UDRE 0, SV, a correction from the SV clock (0.02 m units, clipped), RRC 0, IODE.
  Bytes sats;
  for (size_t i = 0; i < nav.eph.size() && sats.size() < 45; ++i) {
    const RinexNavEph& r = nav.eph[i];
    double prc = -r.af0 * 299792458.0 / 1000.0;
    if (prc > 600.0) prc = 600.0;
    if (prc < -600.0) prc = -600.0;
    const int16_t c = static_cast<int16_t>(std::lround(prc / 0.02));
    sats.push_back(static_cast<uint8_t>(r.prn & 0x1F));
    sats.push_back(static_cast<uint8_t>(static_cast<uint16_t>(c) >> 8));
    sats.push_back(static_cast<uint8_t>(c));
    sats.push_back(0);
    sats.push_back(static_cast<uint8_t>(r.iode));
  }
  while (sats.size() % 3) sats.push_back(0xAA);
  const uint8_t words = static_cast<uint8_t>(sats.size() / 3);
  auto message = [&](uint8_t selector) {
    Bytes m = {selector, words, 0x59};
    m.insert(m.end(), sats.begin(), sats.end());
    return m;
  };
  const Bytes t1 = message(0), t9 = message(1), t2 = message(2);
  for (const std::string& dir : {dir1, dir2}) {
    Bytes s = {0, 0, 0};
    Bytes all = s;
    const Bytes* parts[] = {&t3, &t1, &t9, &t2};
    for (const Bytes* m : parts) all.insert(all.end(), m->begin(), m->end());
    Bytes b = s;
    b.insert(b.end(), t3.begin(), t3.end());
    Write(dir, "type3_station", b);
    b = s;
    b.insert(b.end(), t1.begin(), t1.end());
    Write(dir, "type1", b);
    Write(dir, "types_3_1_9_2", all);
    Bytes inverted = all;
    inverted[0] = 2;
    Write(dir, "inverted", inverted);
    Bytes flipped = all;
    flipped[0] = 1;
    flipped[1] = 200;
    Write(dir, "flipped", flipped);
  }
}

// SBAS: the log's first messages of each decoded type, one a seed, and the first half minute as one run.
void SbasSeeds(const std::vector<SbasLogEntry>& log, const std::string& dir) {
  const Bytes head = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool seen[64] = {};
  Bytes run = head;
  int in_run = 0;
  for (const SbasLogEntry& e : log) {
    if (e.prn != 129) continue;
    uint8_t d[27];
    SbasLog_Extract_Data(e, d);
    Bytes m = {e.type};
    m.insert(m.end(), d, d + 27);
    if (!seen[e.type] && e.type != 63) {
      seen[e.type] = true;
      Bytes b = head;
      b.insert(b.end(), m.begin(), m.end());
      Write(dir, "type" + std::to_string(e.type), b);
    }
    if (in_run < 32) {
      run.insert(run.end(), m.begin(), m.end());
      ++in_run;
    }
  }
  Write(dir, "first_half_minute", run);
}

// Store image: ephemerides of the first records, ionosphere and position, as record seeds.
void NvSeeds(const RinexNavFile& nav, const double llh[3], const std::string& dir) {
  static NvImage nv;
  Nv_Load_From_Bytes(&nv, nullptr, 0);
  for (size_t i = 0; i < nav.eph.size() && i < 8; ++i) {
    RawEphRecord rec;
    if (NavEnc_Raw_Eph_From_Rinex(nav.eph[i], static_cast<uint32_t>(nav.eph[i].toc_sow / 6), &rec)) {
      Nv_Put_Eph(&nv, nav.eph[i].prn, 0, &rec);
    }
  }
  IonoParams io{};
  io.gps_seconds = 1000000000;
  for (int i = 0; i < 4; ++i) {
    const int a = i == 0 ? -30 : i == 1 ? -27 : -24, b = i == 0 ? 11 : i == 1 ? 14 : 16;
    io.alpha[i] = static_cast<int8_t>(std::lround(nav.header.alpha[i] / std::ldexp(1.0, a)));
    io.beta[i] = static_cast<int8_t>(std::lround(nav.header.beta[i] / std::ldexp(1.0, b)));
  }
  Nv_Set_Iono(&nv, &io);
  Nv_Set_Pos_LLH(&nv, 1, 1, 960000000u, llh[0], llh[1], llh[2]);
  // Each sealed record (and each ephemeris slot) that holds data, in the target's record form.
  Bytes all = {0};
  auto add = [&](uint8_t selector, nvl::Region r) {
    const uint8_t* rec = Nv_Record(&nv, r);
    if (!Nv_Check(&nv, r)) return;
    const size_t n = r.size - 4 < 255 ? r.size - 4 : 255;
    all.push_back(selector);
    all.push_back(static_cast<uint8_t>(n));
    all.insert(all.end(), rec + 4, rec + 4 + n);
  };
  constexpr size_t kSealed = sizeof nvl::kSealedRecords / sizeof nvl::kSealedRecords[0];
  for (size_t i = 1; i < kSealed; ++i) add(static_cast<uint8_t>(i), nvl::kSealedRecords[i]);
  for (int sv = 1; sv <= 32; ++sv) add(static_cast<uint8_t>(kSealed + sv - 1), nvl::Eph(sv));
  Write(dir, "records", all);
  Bytes broken = all;
  broken[0] = 2;
  Write(dir, "broken_record", broken);
  Bytes raw = {1};
  raw.insert(raw.end(), nv.bytes, nv.bytes + sizeof nv.bytes);
  Write(dir, "raw_image", raw);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seed_writer <data folder> <source tree root>\n");
    return 2;
  }
  const std::string data = std::string(argv[1]) + "/gnss/";
  const std::string root = argv[2];
  RinexNavFile nav;
  std::string err;
  if (!Rinex_Read_Nav(data + "07590920.05n", &nav, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  std::vector<SbasLogEntry> log;
  int bad = 0;
  if (!SbasLog_Read_File(data + "ubx_20080526.sbs", &log, &bad, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  // Station 0759 (file header position) and its geodetic form.
  const double station[3] = {-3976219.5082, 3382372.5671, 3652512.9849};
  const double llh[3] = {35.1795 * M_PI / 180.0, 139.6101 * M_PI / 180.0, 100.0};
  SubframeSeeds(nav, root + "/engine/navmsg/tests/corpus/subframe");
  RtcmSeeds(nav, station, root + "/engine/navmsg/tests/corpus/rtcm", root + "/engine/sbas/tests/corpus/dgps_take");
  SbasSeeds(log, root + "/engine/sbas/tests/corpus/sbas_decode");
  NavMsgSeeds(nav, root + "/engine/navdata/tests/corpus/nav_msg");
  NvSeeds(nav, llh, root + "/engine/store/fuzz/corpus/nv");
  std::printf("seeds written under %s\n", root.c_str());
  return 0;
}
