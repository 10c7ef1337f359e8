/*
 * Holds the dialog templates and the list of bitmap files as constants and gives them out as one
 * table. The table refers to the arrays, and the dialog list to the templates, so all of them have
 * static storage and the returned reference stays valid. LumApi_Install registers the table under
 * the DLL's name.
 */
#include "app_shell/lumapilib/lumapi_resources.h"

#include "ce/dialogs.h"
#include "ce/windows.h"

namespace {

// The confirm and alert templates have empty item lists, so their controls have to be made in
// code. Only the alert box lacks WS_VISIBLE and stays hidden until it is shown.
constexpr ce::DialogTemplate kConfirmBox = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 158, 87, u"", u"System", 10, {}};
constexpr ce::DialogTemplate kAlertBox = {ce::WS_POPUP, 0, 0, 0, 357, 192, u"", u"MS Sans Serif", 8, {}};

// An extended style: it belongs in the second field of a template or item. Among the ordinary
// styles the same bit means something else.
constexpr ce::DWORD kStaticEdge = 0x00020000u;
constexpr ce::DWORD kPushCentred = ce::BS_PUSHBUTTON | 0x0300u;  // centred text
// Positions are in dialog units, which scale with the font. From the top, the text takes 2 to 13,
// the bar 13 to 20 and the button 23 to 39, in a box 40 high.
constexpr ce::DialogItemTemplate kProgressItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::WS_TABSTOP | kPushCentred, kStaticEdge, 69, 23, 50, 16,
     static_cast<ce::WORD>(IDC_PROGRESS_STOP), u"BUTTON", u"Stop"},
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::SS_LEFT, 0, 17, 2, 156, 11, static_cast<ce::WORD>(IDC_PROGRESS_TEXT),
     u"STATIC", u"Static"},
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::WS_BORDER, 0, 16, 13, 157, 7, static_cast<ce::WORD>(IDC_PROGRESS_BAR),
     ce::PROGRESS_CLASS, u""},
};
constexpr ce::DialogTemplate kProgressBox = {ce::WS_POPUP | ce::WS_VISIBLE | ce::WS_BORDER | ce::DS_CENTER,
                                             kStaticEdge,
                                             0,
                                             0,
                                             187,
                                             40,
                                             u"",
                                             u"System",
                                             10,
                                             kProgressItems};

constexpr ce::DialogResource kDialogs[] = {
    {IDD_CONFIRM_BOX, &kConfirmBox}, {IDD_ALERT_BOX, &kAlertBox}, {IDD_PROGRESS_BOX, &kProgressBox}};

// Each file carries the number of its ID: IDB_BUTTON_320 is 213 and names 213.bmp. Nothing checks
// this, so change both together.
constexpr ce::BitmapResource kBitmaps[] = {
    {IDB_BOX_BACK_320, u"\\Windows\\LumApi\\211.bmp"},        {IDB_BUTTON_320_DOWN, u"\\Windows\\LumApi\\212.bmp"},
    {IDB_BUTTON_320, u"\\Windows\\LumApi\\213.bmp"},          {IDB_BUTTON_320_141_DOWN, u"\\Windows\\LumApi\\214.bmp"},
    {IDB_BUTTON_320_141, u"\\Windows\\LumApi\\215.bmp"},      {IDB_BOX_BACK_480, u"\\Windows\\LumApi\\216.bmp"},
    {IDB_BUTTON_480_DOWN, u"\\Windows\\LumApi\\217.bmp"},     {IDB_BUTTON_480, u"\\Windows\\LumApi\\218.bmp"},
    {IDB_BUTTON_480_141_DOWN, u"\\Windows\\LumApi\\219.bmp"}, {IDB_BUTTON_480_141, u"\\Windows\\LumApi\\220.bmp"},
};

constexpr ce::ResourceTable kTable = {{}, kDialogs, kBitmaps};

}  // namespace

const ce::ResourceTable& LumApi_Resources() { return kTable; }
