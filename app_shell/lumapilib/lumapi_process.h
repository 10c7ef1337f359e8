// What LumApi keeps per process: its module handle, the brightness table and its FM object.
#pragma once

#include "app_shell/lumapilib/backlight_settings.h"
#include "app_shell/lumapilib/fm_tx.h"
#include "ce/types.h"

struct LumApiProcess {
  ce::HINSTANCE module{};          // this process's load of "LumApi.dll"; none when linked
  BrightnessTable brightness{};
  // The process's CFMTx, built at load (or at the first FM call of a program that links
  // LumApi). A process that ends without unloading drops it without its destructor: the
  // process's modules go with it.
  alignas(CFMTx) unsigned char fmStorage[sizeof(CFMTx)] = {};
  bool fmBuilt = false;
};

LumApiProcess& Lum_Process();
// The process's CFMTx, built on first use.
CFMTx& Lum_Fm_Object();
void Lum_Fm_Object_Destroy();
