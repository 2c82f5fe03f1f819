// Received syslog messages against the Syslog Rules: the text a rule sees
// ("a.b.c.d: " and the datagram) and the walk through the rules in their
// order, which yields the notifications to run. No bus, no sockets: the
// listener and the fuzz and bench targets call it alike.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class AMap;
class SyslogRule;

// The sender's address (network order) in dotted form, ": ", then the datagram's bytes.
std::string syslogText(uint32_t sender, std::string_view datagram);

// Whether the enabled rule takes the message: its source range and its
// pattern (either negated) both agree. A rule without a pattern takes every text.
bool syslogRuleMatches(const SyslogRule& rule, uint32_t sender, std::string_view text);

// Walks rules (the Syslog Rules map, in order): each matching rule's
// notification goes to run; a drop rule stops before its notification, an
// accept rule after it, a passthrough rule goes on with the next rule.
void matchSyslogRules(const AMap& rules, uint32_t sender, std::string_view text,
	const std::function<void(uint32_t notifyId)>& run);
