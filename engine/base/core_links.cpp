#include "engine/base/core_links.h"

// Neither argument is read, so the answer is 0 for any SV number, including one outside 1-32, and
// for a null context.
int Core_No_SV_Block(const EngineContext*, int) { return 0; }

int Core_No_Start_Check(const EngineContext*) { return 0; }

int Core_No_Sol_Byte(const EngineContext*) { return 0; }

// Overwrites its three entries without looking at them, so an owner that provides one of these
// hooks must write its entry after this call. The other entries are left as they were: on a table
// of nulls, the check below then still reports dsp_tick.
void Core_Fill_No_Data_Links(CoreLinks* links) {
  links->sv_block = Core_No_SV_Block;
  links->nav_start_check = Core_No_Start_Check;
  links->pos_sol_byte = Core_No_Sol_Byte;
}

// Only a null pointer counts as empty. The members of CoreLinks have no initialisers, so the table
// must be zeroed before the owners fill it, or an unset entry could hold a stray value and pass as
// filled.
const char* Core_Links_First_Missing(const CoreLinks& links) {
  struct Entry {
    const char* name;
    bool filled;
  };
  // Rows follow the declaration order of CoreLinks, and that order decides which name is reported
  // first. Each row must name the same hook that it tests, as the count check below compares only
  // totals.
  const Entry entries[] = {
      {"dsp_tick", links.dsp_tick != nullptr},
      {"fix_pos_grade", links.fix_pos_grade != nullptr},
      {"fix_valid", links.fix_valid != nullptr},
      {"fix_raw_time", links.fix_raw_time != nullptr},
      {"first_fix_tick", links.first_fix_tick != nullptr},
      {"seed_position", links.seed_position != nullptr},
      {"eph_state", links.eph_state != nullptr},
      {"get_eph_words", links.get_eph_words != nullptr},
      {"get_stored_eph", links.get_stored_eph != nullptr},
      {"sv_block", links.sv_block != nullptr},
      {"elevation", links.elevation != nullptr},
      {"get_sv_masks", links.get_sv_masks != nullptr},
      {"set_sv_masks", links.set_sv_masks != nullptr},
      {"apply_sv_disable", links.apply_sv_disable != nullptr},
      {"mark_ext_eph", links.mark_ext_eph != nullptr},
      {"complete_eph_week", links.complete_eph_week != nullptr},
      {"get_utc", links.get_utc != nullptr},
      {"current_week_tow", links.current_week_tow != nullptr},
      {"diff_init_store", links.diff_init_store != nullptr},
      {"dgps_put", links.dgps_put != nullptr},
      {"sbas_clear_geo_sel", links.sbas_clear_geo_sel != nullptr},
      {"dsp_send_cfg", links.dsp_send_cfg != nullptr},
      {"fix_view", links.fix_view != nullptr},
      {"alm_state", links.alm_state != nullptr},
      {"sv_usable", links.sv_usable != nullptr},
      {"iono_valid", links.iono_valid != nullptr},
      {"nav_start_check", links.nav_start_check != nullptr},
      {"azimuth", links.azimuth != nullptr},
      {"search_lists", links.search_lists != nullptr},
      {"geo_sel", links.geo_sel != nullptr},
      {"pos_fixed_geometry", links.pos_fixed_geometry != nullptr},
      {"pos_sol_byte", links.pos_sol_byte != nullptr},
      {"pos_elev_mask", links.pos_elev_mask != nullptr},
      {"dgps_sv_count", links.dgps_sv_count != nullptr},
      {"acq_assist_present", links.acq_assist_present != nullptr},
      {"rtcm_ring_reset", links.rtcm_ring_reset != nullptr},
      {"epoch_clear_context", links.epoch_clear_context != nullptr},
      {"dsp_reset_cfg_words", links.dsp_reset_cfg_words != nullptr},
      {"clear_step_request", links.clear_step_request != nullptr},
      {"input_room", links.input_room != nullptr},
      {"tcxo_ppb", links.tcxo_ppb != nullptr},
      {"restored_drift", links.restored_drift != nullptr},
      {"adjust_eph_clock", links.adjust_eph_clock != nullptr},
      {"eph_age_check", links.eph_age_check != nullptr},
      {"notify_event", links.notify_event != nullptr},
      {"build_meas_report", links.build_meas_report != nullptr},
      {"eph_drop_req", links.eph_drop_req != nullptr},
      {"get_iono", links.get_iono != nullptr},
      {"host_utc", links.host_utc != nullptr},
      {"start_position", links.start_position != nullptr},
      {"get_pos_aid", links.get_pos_aid != nullptr},
      {"get_clk_drift", links.get_clk_drift != nullptr},
      {"get_time_aid", links.get_time_aid != nullptr},
      {"nv_get_pos", links.nv_get_pos != nullptr},
      {"nv_invalidate_pos", links.nv_invalidate_pos != nullptr},
      {"nv_set_week_tow", links.nv_set_week_tow != nullptr},
      {"nv_set_fix_time", links.nv_set_fix_time != nullptr},
      {"nv_set_sv_list", links.nv_set_sv_list != nullptr},
      {"nv_set_last_fix", links.nv_set_last_fix != nullptr},
      {"nv_set_clk_drift", links.nv_set_clk_drift != nullptr},
      {"nv_set_pos_llh", links.nv_set_pos_llh != nullptr},
      {"set_rx_mode", links.set_rx_mode != nullptr},
      {"send_screen_bit", links.send_screen_bit != nullptr},
      {"fix_readiness", links.fix_readiness != nullptr},
      {"count_eph_svs", links.count_eph_svs != nullptr},
      {"report", links.report != nullptr},
  };
  // Works together with the size check in the header: a 67th pointer in CoreLinks fails that one
  // until kCoreLinkCount is raised, and then this one fails until a row is added here.
  static_assert(sizeof entries / sizeof entries[0] == kCoreLinkCount, "every hook is checked");
  // With elevation and report both null this returns "elevation"; once that is filled, the next
  // call returns "report". Several gaps therefore show up one call at a time.
  for (const Entry& e : entries) {
    // The name is a string literal, so the pointer stays valid after the local table is gone.
    if (!e.filled) return e.name;
  }
  return nullptr;
}
