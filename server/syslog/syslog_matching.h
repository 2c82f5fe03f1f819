// Received syslog messages against the Syslog Rules: the text a rule sees
// ("a.b.c.d: " and the datagram) and the walk through the rules in their
// order, which yields the notifications to run. No bus, no sockets: the
// listener and the fuzz and bench targets call it alike.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "server/syslog/syslog_patterns.h"

class AMap;

// The sender's address (network order) in dotted form, ": ", then the datagram's bytes.
std::string syslogText(uint32_t sender, std::string_view datagram);

// Walks rules (the Syslog Rules map, in order): an enabled rule takes the
// message when its source range and its pattern (either negated) both agree,
// a rule without a pattern taking every text. Each taking rule's
// notification goes to run; a drop rule stops before its notification, an
// accept rule after it, a passthrough rule goes on with the next rule. The
// patterns are searched together (patterns, kept from message to message).
void matchSyslogRules(const AMap& rules, SyslogPatterns& patterns, uint32_t sender, std::string_view text,
	const std::function<void(uint32_t notifyId)>& run);
