// The modem dialogue of a remote-access dial on the device's serial port.
#pragma once

#include <atomic>
#include <string_view>

#include "ce/types.h"

namespace ce::sim {

// "AT", then "AT" and the extra dial string when there is one, each answered "OK"; then "ATD"
// and the number, answered "CONNECT" within setupSeconds. ERROR_SUCCESS once connected; text
// holding control characters is refused before anything is sent. `stop`, when given and set,
// ends the dialogue with ERROR_USER_DISCONNECTION.
DWORD RunModemDialogue(HANDLE port, std::u16string_view dialModifier, std::u16string_view number, DWORD setupSeconds,
                       const std::atomic<bool>* stop = nullptr);

}  // namespace ce::sim
