// WM_DEVICECHANGE: the storage manager tells every top-level window that a storage card's
// port arrived or went away; lParam points at a DEV_BROADCAST_PORT record that stays valid.
#pragma once

#include "ce/types.h"

namespace ce {

inline constexpr UINT WM_DEVICECHANGE = 0x0219;
inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr DWORD DBT_DEVTYP_PORT = 3;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

struct DEV_BROADCAST_PORT {
  DWORD dbcp_size;
  DWORD dbcp_devicetype;  // DBT_DEVTYP_PORT
  DWORD dbcp_reserved;
  WCHAR dbcp_name[8];  // the store's device name, "DSK1:"
};
static_assert(sizeof(DEV_BROADCAST_HDR) == 12);
static_assert(sizeof(DEV_BROADCAST_PORT) == 28);

}  // namespace ce
