/*
 * Copies configuration and diagnostics between the engine's shared registers and the solution's
 * own records. The load functions fill the records, and the store functions write results back,
 * limited to the configuration bits and diagnostic slots listed here.
 */
#include "engine/store/core_getters.h"
#include "engine/base/dbg_registers.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_records.h"
#include "engine/stages/pos_stage.h"

namespace {

// Configuration-word bits the solution keeps (static receiver, slow motion, differential hold).
constexpr uint32_t kCfgSolutionBits = 32u | 64u | 1024u;

// Diagnostic slots the solution writes, by register.
constexpr int kFlags[] = {17, 18, 19, 20, 21, 22, 24, 25, 26, 29, 31};
constexpr int kCodes[] = {3, 4, 5};
constexpr int kWords[] = {5, 6};

}  // namespace

void Pos_Load_Env(const EngineContext* ctx, PosEngineEnv* env) {
  const DspCfgWords* cfg = Dsp_Get_Cfg_Words();
  env->option_byte = cfg->mode_flags;
  env->mode_flags = cfg->mode_flags;
  env->rx_config = cfg->config;
  env->freq_half_width = static_cast<uint16_t>(Core_Get_TCXO_Range(ctx));
}

void Pos_Store_Env(const PosEngineEnv* env) {
  DspCfgWords* cfg = Dsp_Get_Cfg_Words();
  // Only the start bit is the solution's to clear.
  if (!(env->mode_flags & 0x20u)) cfg->mode_flags = static_cast<uint8_t>(cfg->mode_flags & ~0x20u);
  // Bits outside the mask keep their present value, even if they changed since the load. With
  // config 0x0801 and rx_config 0x0060 the result is 0x0861.
  cfg->config = static_cast<uint16_t>((cfg->config & ~kCfgSolutionBits) | (env->rx_config & kCfgSolutionBits));
}

void Pos_Load_Diag(PosDiag* diag) {
  // Slots not in the lists are left untouched in the record.
  for (int i : kFlags) diag->flag[i] = static_cast<uint8_t>(Dbg_Get_Flag(i));
  for (int i : kCodes) diag->code[i] = Dbg_Get_Code(i);
  for (int i : kWords) diag->word[i] = Dbg_Get_Word(i);
}

void Pos_Store_Diag(const PosDiag* diag) {
  for (int i : kFlags) Dbg_Set_Flag(i, diag->flag[i] ? 1 : 0);
  for (int i : kCodes) {
    const int32_t c = diag->code[i];
    // Clamping comes before the narrowing cast: 300 is stored as 255 instead of wrapping to 44,
    // and -1 as 0.
    Dbg_Set_Code(i, static_cast<uint8_t>(c < 0 ? 0 : (c > 255 ? 255 : c)));
  }
  for (int i : kWords) Dbg_Set_Word(i, diag->word[i]);
}
