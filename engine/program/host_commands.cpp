/*
 * Turns sentences read from the virtual serial port into work for the engine, and writes the
 * replies back. CommandThread reads bytes, the splitter cuts them into sentences,
 * Host_Handle_Sentence checks and parses each one, and HandleHostCommand acts on it. Settings,
 * restarts, aiding and item queries are posted as messages, so the engine thread makes those
 * changes itself. BindVirtualPort fills the function pointers that reading and writing depend on;
 * without them reads are skipped and text is dropped.
 */
#include "engine/program/host_commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ce/devices.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/registry.h"
#include "engine/link/dsp_frames.h"
#include "engine/link/dsp_packet.h"
#include "engine/link/dsp_records.h"
#include "engine/program/engine_message.h"
#include "engine/sentences/host_aid_command.h"
#include "engine/sentences/host_sentence_split.h"
#include "engine/store/host_info.h"
#include "engine/program/host_messages.h"
#include "engine/program/host_reports.h"
#include "engine/program/host_state.h"
#include "engine/base/le_bytes.h"

namespace {

constexpr char16_t kDriverKey[] = u"Drivers\\NVQVCP1";

void Reply(const char* body) {
  const std::string s = Host_Frame_Sentence(body);
  Host_Write_Port(Host_State()->vport.load(), s.data(), s.size());
}

// Status 3 stands for done and 2 for failed, so a successful command 301 gives the body
// PNVQ001,301,3.
void ReplyCode(int command, bool done) {
  char body[32];
  std::snprintf(body, sizeof body, "PNVQ001,%d,%d", command, done ? 3 : 2);
  Reply(body);
}

bool PostSettings(const HostSettings& s) { return Host_Post_Message(PostKind::kSettings, &s) == 0; }

// An assistance command goes to the engine thread as message 303.
bool PostAiding(const HostCommand* c, int fields) {
  uint8_t payload[kHostAidPayloadMax];
  const int length = Host_Aid_Payload(*c, fields, payload, sizeof payload);
  // A negative length means no payload could be built from these fields, and nothing is posted.
  if (length < 0) return false;
  EngineMessage* m = Host_New_Message(EngineMsgId::kAiding, payload, static_cast<uint16_t>(length));
  if (m == nullptr) return false;
  // A message that was not accepted still belongs to this thread and must be freed here; once
  // accepted, it must not be touched again.
  if (Host_Send_Message(m) != 0) {
    Host_Free_Message(m);
    return false;
  }
  return true;
}

// The engine's settings as its thread last published them (the engine records are its own).
bool CurrentSettings(HostSettings* s) {
  // Settings commands change one field and post the whole record, so this copy supplies the values
  // that must stay as they are.
  std::memset(s, 0, sizeof *s);
  return Host_Read_Settings_Copy(s);
}

// The 16-bit item of command 601's decimal field; false for anything but a whole number in
// 0-65535 (a 20-digit field has no integer value).
bool ItemOfField(double value, uint16_t* item) {
  // Written as a negated range so that NaN fails too; it also keeps the cast below within 16 bits.
  if (!(value >= 0.0 && value <= 65535.0) || value != std::floor(value)) return false;
  *item = static_cast<uint16_t>(value);
  return true;
}

// Hands the item query to the engine thread, which alone sends to the baseband; 0 or -1.
int PostItemQuery(uint16_t item) {
  uint8_t payload[2];
  Le_Put_U16(payload, item);
  EngineMessage* m = Host_New_Message(EngineMsgId::kItemQuery, payload, sizeof payload);
  if (m == nullptr) return -1;
  if (Host_Send_Message(m) != 0) {
    Host_Free_Message(m);
    return -1;
  }
  return 0;
}

bool SetRegString(ce::HKEY key, const char16_t* name, const char16_t* value) {
  // The size is in bytes and counts the closing zero, as REG_SZ data needs: "COM" gives 8.
  const size_t bytes = (std::char_traits<char16_t>::length(value) + 1) * sizeof(char16_t);
  return ce::RegSetValueEx(key, name, 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(value),
                           static_cast<ce::DWORD>(bytes)) == ce::ERROR_SUCCESS;
}

}  // namespace

void Host_Write_Port(ce::DWORD handle, const char* text, size_t length) {
  HostState* h = Host_State();
  // With no open port or no driver the text is dropped without an error.
  if (handle == 0 || h->binding.com_write == nullptr) return;
  size_t done = 0;
  // The driver takes everything (its ring overwrites); a write that takes nothing ends it.
  while (done < length) {
    const ce::DWORD n = h->binding.com_write(handle, text + done, static_cast<ce::DWORD>(length - done));
    if (n == 0 || n == static_cast<ce::DWORD>(-1)) return;
    done += n;
  }
}

int Host_Write_Report(const char* text, size_t length) {
  Host_Write_Port(Host_State()->vport.load(), text, length);
  return -1;
}

std::string Host_Version_Sentence() {
  char body[64];
  std::snprintf(body, sizeof body, "PNVQ705,%s_%d.%d,%s,%s", "Q-core", 2, 1, "0823", kGpsVersionText);
  return Host_Frame_Sentence(body);
}

// Sends the query and then polls for the answer itself, holding the calling thread for up to 50
// sleeps of 1 ms. The refusal body is prepared first and stands unless a matching reply arrives.
std::string Host_Query_Dsp_Item(uint16_t item) {
  DspLink* link = Dsp_Get_Link();
  HostState* h = Host_State();
  char body[40];
  std::snprintf(body, sizeof body, "PNVQ001,601,2");
  // Cleared before the request goes out, or a reply left from an earlier query would be taken for
  // this one.
  link->raw.ch20_flag = 0;
  const uint16_t words[2] = {12, item};
  Dsp_Send_Words(link, DspGroup::kConfig, 2, words);
  bool got = false;
  uint8_t reply[4] = {};
  for (int i = 0; i < 50 && !got; ++i) {
    ce::Sleep(1);
    // Held for one round of frame processing and the copy, and released before the next sleep, so
    // other holders get their turn.
    Host_Lock_Mutex(&h->services, kHostMutexBinQ);
    Dsp_Process_Frames(link);
    if (link->raw.ch20_flag != 0) {
      got = true;
      std::memcpy(reply, link->raw.ch20, sizeof reply);
      link->raw.ch20_flag = 0;
    }
    Host_Unlock_Mutex(&h->services, kHostMutexBinQ);
  }
  // The reply repeats the item in its first two bytes, low byte first, and the value follows.
  // Bytes 12 00 34 02 (hex) for item 0x0012 give PNVQ701,0012,0234.
  if (got && reply[0] == static_cast<uint8_t>(item) && reply[1] == static_cast<uint8_t>(item >> 8)) {
    std::snprintf(body, sizeof body, "PNVQ701,%04X,%04X", item, reply[2] + 256u * reply[3]);
  }
  return Host_Frame_Sentence(body);
}

// Returns 0 for a known command number, even when its action failed, and -1 for an unknown one.
// Success or failure is told in the reply sentence, for the commands that send one.
int HandleHostCommand(const HostCommand* c, int fields) {
  const int16_t command = static_cast<int16_t>(c->v[0]);
  const double value = c->v[1];
  HostState* h = Host_State();
  HostSettings s;
  switch (command) {
    case 0:
    case 250:
      ReplyCode(command, true);
      return 0;
    case 101:
    case 102:
    case 103:
    case 104: {
      // Set before the message is posted, so the flag is already up whenever the engine thread
      // gets to the restart.
      h->clock_set_request.store(1);
      // The restart kind as a little-endian 32-bit value: command 103 sends 3, 0, 0, 0.
      uint8_t type[4] = {static_cast<uint8_t>(command - 100), 0, 0, 0};
      Host_Post_Message(PostKind::kReinit, type);
      return 0;
    }
    case 291:
      if (value == 1) Host_Post_Message(PostKind::kDspSleep, nullptr);
      if (value == 0) Host_Post_Message(PostKind::kDspWake, nullptr);
      return 0;
    case 301: {
      // The range is tested first, so the cast to int that checks for a whole number cannot
      // overflow.
      const bool ok = value >= 0 && value <= 3 && value == static_cast<int>(value);
      if (ok && CurrentSettings(&s)) {
        s.dgps_mode = static_cast<int32_t>(value);
        PostSettings(s);
      }
      ReplyCode(301, ok);
      return 0;
    }
    case 313: {
      const bool ok = value == 0 || value == 1;
      if (ok && CurrentSettings(&s)) {
        // An on/off form of command 301: 1 selects mode 2, and 0 selects mode 0.
        s.dgps_mode = value == 1 ? 2 : 0;
        PostSettings(s);
      }
      ReplyCode(313, ok);
      return 0;
    }
    case 318: {
      // Accepts 0 or a whole SBAS PRN from 120 to 138, which fits the one-byte field.
      const bool ok = value == 0 || (value >= 120 && value <= 138 && value == static_cast<int>(value));
      if (ok && CurrentSettings(&s)) {
        s.sbas_prn = static_cast<uint8_t>(value);
        PostSettings(s);
      }
      ReplyCode(318, ok);
      return 0;
    }
    case 335:
    case 395:
      return 0;
    case 601: {
      uint16_t item = 0;
      // Only a failure is answered here; a query that was queued gets no reply from this thread.
      if (!ItemOfField(value, &item) || PostItemQuery(item) != 0) Reply("PNVQ001,601,2");
      return 0;
    }
    case 605: {
      const std::string v = Host_Version_Sentence();
      Host_Write_Port(h->vport.load(), v.data(), v.size());
      return 0;
    }
    case 810: {
      const uint16_t flags = static_cast<uint16_t>(static_cast<uint32_t>(value));
      const uint8_t sv = static_cast<uint8_t>(static_cast<uint32_t>(c->v[2]));
      ReplyCode(810, Host_Start_Test_Report(flags, sv) == 1);
      return 0;
    }
    case 811:
      Host_Reset_Test_Report();
      ReplyCode(811, true);
      return 0;
    case 999:
      h->quit_request.store(1);
      return 0;
    case 710:
    case 711:
    case 712:
    case 713:
    case 714:
    case 715:
    case 716:
    case 717:
      // Status 3 here means the assistance was queued for the engine thread, not that it has been
      // applied.
      ReplyCode(command, PostAiding(c, fields));
      return 0;
    default:
      return -1;
  }
}

// A failed check or parse returns -1 before any command runs. The field count is taken from the
// text and passed along because the aiding payload is built from it.
int Host_Handle_Sentence(const char* text, size_t length) {
  if (Host_Check_Sentence(text, length) != 1) return -1;
  HostCommand c;
  if (Host_Parse_Sentence(text, length, &c) != 1) return -1;
  HandleHostCommand(&c, Host_Count_Fields(text, length));
  return 0;
}

namespace {

void TakeSentence(const char* text, size_t length, void*) { Host_Handle_Sentence(text, length); }

}  // namespace

ce::DWORD CommandThread(ce::LPVOID) {
  HostState* h = Host_State();
  ce::CeSetThreadPriority(ce::GetCurrentThread(), h->config.host.thread_cmd_priority);
  // A read may bring several sentences, or a sentence in parts: each is taken once, in order.
  HostSentenceSplit split;
  Host_Split_Reset(&split);
  char buffer[kHostSentenceMax];
  while (h->stop_command.load() == 0) {
    ce::DWORD n = 0;
    if (h->binding.com_read != nullptr) n = h->binding.com_read(1, buffer, sizeof buffer);
    if (n != 0 && n != static_cast<ce::DWORD>(-1)) {
      // The count is capped at the buffer's size, so a larger number from the driver cannot lead
      // to reading past its end.
      Host_Split_Bytes(&split, buffer, n > sizeof buffer ? sizeof buffer : n, TakeSentence, nullptr);
    } else {
      // Keeps an empty, failing or unbound port from spinning the thread; the stop flag is looked
      // at again afterwards.
      ce::Sleep(200);
    }
  }
  return 0;
}

// Returns -1 when the driver cannot be loaded, lacks COM_Init or will not activate. The module
// handle stays in the binding after such a failure, so UnbindVirtualPort can still release it.
int BindVirtualPort(int port_number) {
  HostBinding& b = Host_State()->binding;
  b.module = ce::LoadLibrary(u".\\Serialshim.dll");
  if (b.module == nullptr) return -1;
  b.com_init = reinterpret_cast<ComInitFn>(ce::GetProcAddress(b.module, "COM_Init"));
  b.com_deinit = reinterpret_cast<ComDeinitFn>(ce::GetProcAddress(b.module, "COM_Deinit"));
  b.com_open = reinterpret_cast<ComOpenFn>(ce::GetProcAddress(b.module, "COM_Open"));
  b.com_close = reinterpret_cast<ComCloseFn>(ce::GetProcAddress(b.module, "COM_Close"));
  b.com_read = reinterpret_cast<ComReadFn>(ce::GetProcAddress(b.module, "COM_Read"));
  b.com_write = reinterpret_cast<ComWriteFn>(ce::GetProcAddress(b.module, "COM_Write"));
  // COM_Init is the one entry that must exist; the read, write, close and deinit pointers are
  // tested for null where they are called.
  if (b.com_init == nullptr) return -1;
  b.com_init(0);

  ce::HKEY key = nullptr;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, kDriverKey, 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
      ce::ERROR_SUCCESS) {
    return 0;  // no applications' port; the engine runs
  }
  const ce::DWORD index = static_cast<ce::DWORD>(port_number);
  const bool written = SetRegString(key, u"Dll", u".\\Serialshim.dll") && SetRegString(key, u"Prefix", u"COM") &&
                       ce::RegSetValueEx(key, u"Index", 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&index),
                                         sizeof index) == ce::ERROR_SUCCESS &&
                       SetRegString(key, u"FriendlyName", u"NVQ VCOM");
  ce::RegCloseKey(key);
  if (!written) return 0;
  // Activation reads the driver's settings from this registry key, so the values must all be
  // written before it.
  b.device = ce::ActivateDeviceEx(u"Drivers\\NVQVCP1", nullptr, 0, nullptr);
  if (b.device == nullptr || b.device == ce::INVALID_HANDLE_VALUE) return -1;
  return 0;
}

int UnbindVirtualPort() {
  HostBinding& b = Host_State()->binding;
  // No module means nothing was bound, or it was already released, so a repeated call does no
  // harm.
  if (b.module == nullptr) return 0;
  if (b.com_close != nullptr) {
    b.com_close(1);
    b.com_close(2);
  }
  if (b.device != nullptr) ce::DeactivateDevice(b.device);
  if (b.com_deinit != nullptr) b.com_deinit(0);
  // The library goes last, because the close and deinit functions called above live in it.
  const ce::BOOL freed = ce::FreeLibrary(b.module);
  // Clears the pointers into the unloaded library, so later reads and writes find null and skip
  // the call.
  b = HostBinding{};
  return freed ? 0 : -1;
}
