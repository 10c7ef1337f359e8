// Short messages of the simulated phones: a `message` record with `from` and `text` becomes an
// SMS-DELIVER PDU sent as "<MN1...>" parts and a last "<MN0...>" part.
//   message phone=ADDR at=SECONDS from="+4930123" text="hello" [parts=N] [time=YYMMDDhhmmss]
//   message phone=ADDR pdu=HEX [parts=N]          (a PDU sent as it is)
//   message phone=ADDR answer=MO|MX|none          (the answer to the device's sent messages)
// `at` counts from the phone's hands-free connection. Texts that are not plain ASCII go as UCS-2.
#pragma once

#include <string>
#include <vector>

#include "tools/btsim/bt_scenario.h"

namespace btsim {

// The hexadecimal SMS-DELIVER PDU of a message record (its `pdu` field when it has one).
std::string DeliverPdu(const Record& message);
// The "<MN...>" responses of a message record, the PDU cut into `parts` pieces.
std::vector<std::string> MessageResponses(const Record& message);

}  // namespace btsim
