// Matching of syslog messages against the rules.
#include "server/syslog/syslog_matching.h"

#include <arpa/inet.h>

#include "base/schema/rule_types.h"
#include "common/msgmap/amap.h"
#include "platform/kitbag/address.h"

namespace {

// RuleActionEnum
constexpr uint32_t kAccept = 0;
constexpr uint32_t kDrop = 2;

}  // namespace

std::string syslogText(uint32_t sender, std::string_view datagram)
{
	std::string text = zt::IPv4::fromBe32(sender).toString() + ": ";
	text.append(datagram);
	return text;
}

bool syslogRuleMatches(const SyslogRule& rule, uint32_t sender, std::string_view text)
{
	if (!rule.enabled)
		return false;
	if (rule.srcSet) {
		// Compared as numbers: the range is kept in network order.
		uint32_t address = ntohl(sender);
		bool inside = ntohl(rule.src.first) <= address && address <= ntohl(rule.src.second);
		if (inside == rule.srcNot)
			return false;
	}
	if (const Regex* pattern = rule.compiledRegexp())
		return pattern->match(text) != rule.regexpNot;
	return true;
}

void matchSyslogRules(const AMap& rules, uint32_t sender, std::string_view text,
	const std::function<void(uint32_t notifyId)>& run)
{
	for (BaseObject* o = rules.next(nullptr); o; o = rules.next(o)) {
		const auto& rule = static_cast<const SyslogRule&>(*o);
		if (!syslogRuleMatches(rule, sender, text))
			continue;
		if (rule.action == kDrop)
			return;
		run(rule.notifyID);
		if (rule.action == kAccept)
			return;
	}
}
