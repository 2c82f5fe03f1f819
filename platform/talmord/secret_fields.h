// Request keys that carry secrets: the SNMP community and version 3
// passwords, the mail password. Any copy of a request that goes to a log or a
// dump is made through here.
#pragma once

#include "platform/courier/message.h"

namespace talmord {

// request with every secret emptied (the key stays, so a log still shows
// that one was given) and without the routing and identity fields.
zt::message withSecretsBlanked(const zt::message& request);

}  // namespace talmord
