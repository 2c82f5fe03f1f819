// What an agent answered, turned into the service's reply: the varbinds in
// the bus form, or the error a caller can tell apart (end of the view, a
// failed request).
#pragma once

#include <cstdint>
#include <string>

#include "platform/courier/message.h"

struct variable_list;
struct snmp_pdu;

namespace talmord {

// One varbind as the bus carries it: {1 OID, 2 tag, and the value under the
// key of its type}. noSuchObject and noSuchInstance give tag 5 with no value;
// a type without a key of its own keeps its tag and its bytes under key 5.
zt::message varbindMessage(const variable_list& varbind);

// The reply to a request from the agent's answer: key 104 with every
// varbind, or an error reply: "no such oid" for noSuchName and for
// endOfMibView, the library's text for any other error status or report.
zt::message snmpAnswer(const snmp_pdu& pdu);

}  // namespace talmord
