// The phone-book import and the vCard export of the contact list, each under a progress box,
// run on worker threads beside the page's thread. They reach the page only through its window.
#pragma once

#include "bluetooth/contacts/transfer_state.h"
#include "ce/types.h"
#include "mfc/cstring.h"

namespace contacts {

// The import: the question, the old contacts set aside, the download through the phone
// program and its outcome. Runs to its end on the calling thread.
void RunImport(TransferState& state, ce::HWND page);

// The export thread: waits for its start, stop and quit events; each start exports the
// positions of the export list into "\SDMMC\Contacts\".
ce::DWORD ExportThread(void* state);

// Shows a text in the alert box for a moment.
void ShowNotice(const mfc::CString& text);

}  // namespace contacts
