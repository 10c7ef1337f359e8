/*
 * Replays a log of SBAS messages alongside another scenario, giving each message to the epoch
 * whose GPS time has reached it. The log is loaded, sorted by time and kept in a feed whose cursor
 * only moves forward, so epochs are expected in time order. Each epoch first runs the wrapped
 * scenario, then asks a time function for the GPS time of the tick, then appends the due messages
 * of the selected PRN to the same reports.
 */
#include "tools/bbsim/scenario_sbas.h"

#include <algorithm>
#include <cmath>

namespace bbsim {

namespace {
constexpr double kWeekSec = 604800.0;

double Gps_Sec(int week, double sow) { return week * kWeekSec + sow; }

bool Has_Prn(const SbasLogFeed& f, uint8_t prn) {
  return std::any_of(f.entries.begin(), f.entries.end(), [prn](const SbasLogEntry& e) { return e.prn == prn; });
}
}  // namespace

// A prn of 0 selects the PRN of the earliest message; any other value must occur in the log or the
// load fails. *feed is reset first, so a failed load does not keep its former contents.
bool Bbsim_Load_Sbas_Log(const std::string& path, uint8_t prn, SbasLogFeed* feed, std::string* error) {
  *feed = SbasLogFeed{};
  int malformed = 0;
  if (!SbasLog_Read_File(path, &feed->entries, &malformed, error)) return false;
  if (feed->entries.empty()) {
    *error = path + ": no SBAS message";
    return false;
  }
  // The cursor in Bbsim_Sbas_Epoch stops at the first future entry, so the order must ascend; a
  // stable sort keeps messages of equal time in file order.
  std::stable_sort(feed->entries.begin(), feed->entries.end(), [](const SbasLogEntry& a, const SbasLogEntry& b) {
    return Gps_Sec(a.week, a.tow) < Gps_Sec(b.week, b.tow);
  });
  feed->prn = prn != 0 ? prn : feed->entries.front().prn;
  if (!Has_Prn(*feed, feed->prn)) {
    *error = path + ": no message of PRN " + std::to_string(feed->prn);
    return false;
  }
  return true;
}

uint8_t Bbsim_Requested_Geo(const EngineRequests& requests) {
  for (const ChanRequest& c : requests.chan_assign) {
    if (c.sv >= 120 && c.sv <= 138) return c.sv;
  }
  return 0;
}

void Bbsim_Sbas_Epoch(SbasLogFeed* feed, int week, double sow, uint32_t tick, uint8_t geo_request,
                      std::vector<SbasReport>* out) {
  const double now = Gps_Sec(week, sow);
  if (!std::isfinite(now)) return;
  // The choice is sticky: with no request, or one for a PRN the log lacks, the feed stays on its
  // present PRN.
  if (geo_request != 0 && geo_request != feed->prn && Has_Prn(*feed, geo_request)) feed->prn = geo_request;
  if (!feed->started) {
    // The log's past is not replayed in one burst: start one second back.
    while (feed->next < feed->entries.size() &&
           Gps_Sec(feed->entries[feed->next].week, feed->entries[feed->next].tow) <= now - 1.0) {
      ++feed->next;
    }
    feed->started = true;
  }
  int sent = 0;
  // At most three messages go out per epoch; the rest wait at the cursor for the next one. Entries
  // of other PRNs are consumed without counting.
  while (feed->next < feed->entries.size() && sent < 3) {
    const SbasLogEntry& e = feed->entries[feed->next];
    const double t = Gps_Sec(e.week, e.tow);
    if (t > now) break;
    ++feed->next;
    if (e.prn != feed->prn) continue;
    SbasReport r;
    // The report is dated back to the message's own time: 0.5 s before now at tick 10000 gives
    // 9500.
    const double back_ms = std::clamp((now - t) * 1000.0, 0.0, 1.0e6);
    r.time = tick - static_cast<uint32_t>(back_ms);
    r.prn = e.prn;
    r.type = e.type;
    r.error = false;
    uint8_t data[27];
    SbasLog_Extract_Data(e, data);
    std::copy(data, data + 27, r.msg.begin());
    out->push_back(r);
    ++sent;
  }
}

SbasLogScenario::SbasLogScenario(std::shared_ptr<Scenario> inner, SbasLogFeed feed, EpochTimeFn time_of)
    : inner_(std::move(inner)), feed_(std::move(feed)), time_of_(std::move(time_of)) {}

void SbasLogScenario::Epoch(uint32_t tick, const EngineRequests& requests, EpochReports* out) {
  // The inner scenario runs first because the time function may read the truth it sets for this
  // tick.
  if (inner_ != nullptr) inner_->Epoch(tick, requests, out);
  int week = 0;
  double sow = 0.0;
  if (time_of_ == nullptr || !time_of_(tick, &week, &sow)) return;
  Bbsim_Sbas_Epoch(&feed_, week, sow, tick, Bbsim_Requested_Geo(requests), &out->sbas);
}

EpochTimeFn Bbsim_Fixed_Epoch_Time(int start_week, double start_sow) {
  // Held by pointer so that copies of the returned function share one first tick; -1 lies outside
  // the tick range and marks it unset.
  auto first = std::make_shared<int64_t>(-1);
  return [first, start_week, start_sow](uint32_t tick, int* week, double* sow) {
    if (*first < 0) *first = tick;
    const double t =
        start_week * kWeekSec + start_sow + static_cast<double>(tick - static_cast<uint32_t>(*first)) / 1000.0;
    *week = static_cast<int>(std::floor(t / kWeekSec));
    *sow = t - *week * kWeekSec;
    return true;
  };
}

namespace {

// `inner` with the log of cfg.sbas_path on the GPS times that `time_of` reads from its truth.
template <typename Inner, typename TimeOf>
bool AddSbasLog(std::shared_ptr<Inner> inner, const ScenarioConfig& cfg, TimeOf time_of, std::shared_ptr<Scenario>* out,
                std::string* error) {
  if (cfg.sbas_path.empty()) {
    *out = inner;
    return true;
  }
  SbasLogFeed feed;
  if (!Bbsim_Load_Sbas_Log(cfg.sbas_path, 0, &feed, error)) return false;
  // The raw pointer stays valid because the SbasLogScenario built below owns inner as well as the
  // function.
  const Inner* source = inner.get();
  EpochTimeFn time_fn = [source, time_of](uint32_t tick, int* week, double* sow) {
    const auto& t = source->Truth();
    // Truth left from another tick gives no time, so that epoch gets no SBAS messages.
    if (t.tick != tick) return false;
    *week = t.week;
    *sow = time_of(t);
    return true;
  };
  *out = std::make_shared<SbasLogScenario>(std::move(inner), std::move(feed), std::move(time_fn));
  return true;
}

}  // namespace

bool Bbsim_Add_Sbas_Log(std::shared_ptr<SkyScenario> sky, const ScenarioConfig& cfg, std::shared_ptr<Scenario>* out,
                        std::string* error) {
  return AddSbasLog(
      std::move(sky), cfg, [](const SimTruth& t) { return t.gps_time; }, out, error);
}

bool Bbsim_Add_Sbas_Log(std::shared_ptr<ObsScenario> obs, const ScenarioConfig& cfg, std::shared_ptr<Scenario>* out,
                        std::string* error) {
  return AddSbasLog(
      std::move(obs), cfg, [](const ObsTruth& t) { return t.rx_time; }, out, error);
}

}  // namespace bbsim
