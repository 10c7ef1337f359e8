// CDunModem: dial-up networking over the connected phone. Reads the chosen operator profile,
// lends "COM2:" to the remote-access dialer, writes the entry "BT Connection" through
// CDunwriter, dials it with the profile's number and credentials, and hangs up.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "bluetooth/dunwriter/dunwriter.h"
#include "bluetooth/pairlink/cfg_info.h"
#include "ce/kernel.h"
#include "ce/ras.h"

class CBT;

enum __DUN_MODEM_STATUS__ : int32_t {
  DUN_MODEM_DIALING = 0,
  DUN_MODEM_CONNECTED = 1,
  DUN_MODEM_HANGING_UP = 2,
  DUN_MODEM_IDLE = 3,  // the port belongs to CBT
};

enum __BT_DUN_STATUS__ : int32_t {
  DUN_PROFILE_UNKNOWN = 0,
  DUN_PROFILE_NOT_CONNECTED = 1,
  DUN_PROFILE_CONNECTING = 2,
  DUN_PROFILE_CONNECTED = 3,
};

class CDunModem {
 public:
  static constexpr const char16_t* kProfilePattern = u"\\ShellDisk\\Shell\\DunInfo%d.xml";
  static constexpr const char16_t* kIndexFile = u"\\ShellDisk\\Shell\\BtData\\ModemParameterFileIndex";

  explicit CDunModem(CBT* bt);
  virtual ~CDunModem();
  CDunModem(const CDunModem&) = delete;
  CDunModem& operator=(const CDunModem&) = delete;

  // Reads "DunInfo<i>.xml", keeps i as the profile index (also in "ModemParameterFileIndex")
  // and dials. False for i below 0 or a missing or incomplete profile.
  bool DoDunDialUp(int i);
  // Dials with the stored profile index. After a failure past the lending of the port, the port
  // stays lent until DoDunHanpUp. A hang-up asked for while the dialer holds the port (the phone
  // went during the dial) is done as soon as the dial returns: the dial fails and the port is back.
  bool DoDunDialUp();
  // Hangs up and takes the port back; during a dial, leaves both to the dial's end.
  bool DoDunHanpUp();
  bool IfModemParameterExist() const { return index_ != -1; }
  __DUN_MODEM_STATUS__ GetDunModemStatus() const { return static_cast<__DUN_MODEM_STATUS__>(modemStatus_.load()); }
  __BT_DUN_STATUS__ GetBtDunStatus() const;
  void SetBtDunStatus(__BT_DUN_STATUS__ status);
  int GetProfileIndex() const { return index_; }
  const CCfgInfo& GetCfgInfo() const { return cfg_; }

  static std::u16string ProfilePath(int i);

 private:
  bool ReadProfile(int i);
  void TakePortBack();

  CBT* bt_;
  std::u16string domain_;
  std::u16string entryName_ = CDunwriter::kEntryName;
  CDunwriter writer_;
  CCfgInfo cfg_;
  std::atomic<int32_t> modemStatus_{DUN_MODEM_IDLE};
  std::atomic<int32_t> index_{-1};
  mutable ce::CRITICAL_SECTION dialLock_;  // guards the three below between the dialing thread and a hang-up
  ce::HRASCONN connection_{};
  bool dialling_ = false;      // the dialer holds the port
  bool hangUpWanted_ = false;  // a hang-up came during the dial
};
