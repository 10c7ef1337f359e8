// What LumApi keeps per process: its module handle, the brightness table and its FM object.
#pragma once

#include "app_shell/lumapilib/backlight_settings.h"
#include <memory>

#include "app_shell/lumapilib/fm_tx.h"
#include "app_shell/lumapilib/strings/xml_resource.h"
#include "mfc/cwinapp.h"
#include "ce/types.h"

// A process that ends without unloading LumApi closes the object's handles itself.
struct AbandonXmlResource {
  void operator()(XmlResource* strings) const {
    strings->Abandon();
    delete strings;
  }
};

class CAlertDlg;
struct AlertBoxDelete {
  void operator()(CAlertDlg* box) const;
};

struct LumApiProcess {
  ce::HINSTANCE module{};  // this process's load of "LumApi.dll"; none when linked
  BrightnessTable brightness{};
  // The process's CFMTx, built at load (or at the first FM call of a program that links
  // LumApi). A process that ends without unloading drops it without its destructor: the
  // process's modules go with it.
  alignas(CFMTx) unsigned char fmStorage[sizeof(CFMTx)] = {};
  bool fmBuilt = false;
  // The library's own string service object (the boxes' captions, the calibration text).
  std::unique_ptr<XmlResource, AbandonXmlResource> strings;
  // The alert box and its thread, from the first LumUiShowAlertDlg on; both last as long as the
  // process. The box goes when its thread ends, or with the process when its thread never ran.
  std::unique_ptr<CAlertDlg, AlertBoxDelete> alert;
  std::unique_ptr<mfc::CWinThread> alertThread;
};

LumApiProcess& Lum_Process();
// The process's CFMTx, built on first use.
CFMTx& Lum_Fm_Object();
void Lum_Fm_Object_Destroy();
// The library's XmlResource of this process, built on first use.
XmlResource& Lum_Strings();
// LumApi's module in this process (its resources): the loaded module, else the module file
// loaded now; none when LumApi is not installed.
ce::HINSTANCE Lum_Module();
