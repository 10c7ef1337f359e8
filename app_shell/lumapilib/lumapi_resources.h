// LumApi's own resources: the boxes' dialog templates and pictures. The pictures are files
// of the device image under "\Windows\LumApi\".
#pragma once

#include "ce/resources.h"
#include "ce/types.h"

inline constexpr ce::UINT IDD_CONFIRM_BOX = 102;
inline constexpr ce::UINT IDD_ALERT_BOX = 103;
inline constexpr ce::UINT IDD_PROGRESS_BOX = 136;

inline constexpr ce::UINT IDB_BOX_BACK_480 = 216;
inline constexpr ce::UINT IDB_BOX_BACK_320 = 211;
inline constexpr ce::UINT IDB_BUTTON_480_141 = 220;
inline constexpr ce::UINT IDB_BUTTON_480_141_DOWN = 219;
inline constexpr ce::UINT IDB_BUTTON_480 = 218;
inline constexpr ce::UINT IDB_BUTTON_480_DOWN = 217;
inline constexpr ce::UINT IDB_BUTTON_320_141 = 215;
inline constexpr ce::UINT IDB_BUTTON_320_141_DOWN = 214;
inline constexpr ce::UINT IDB_BUTTON_320 = 213;
inline constexpr ce::UINT IDB_BUTTON_320_DOWN = 212;

// Controls of the progress box.
inline constexpr int IDC_PROGRESS_TEXT = 1011;
inline constexpr int IDC_PROGRESS_BAR = 1012;
inline constexpr int IDC_PROGRESS_STOP = 1013;

const ce::ResourceTable& LumApi_Resources();
