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

// Whether the sender is where the rule's source range (maybe negated) wants it.
bool sourceAgrees(const SyslogRule& rule, uint32_t sender)
{
	if (!rule.srcSet)
		return true;
	// Compared as numbers: the range is kept in network order.
	uint32_t address = ntohl(sender);
	bool inside = ntohl(rule.src.first) <= address && address <= ntohl(rule.src.second);
	return inside != rule.srcNot;
}

}  // namespace

std::string syslogText(uint32_t sender, std::string_view datagram)
{
	std::string text = zt::IPv4::fromBe32(sender).toString() + ": ";
	text.append(datagram);
	return text;
}

void matchSyslogRules(const AMap& rules, SyslogPatterns& patterns, uint32_t sender, std::string_view text,
	const std::function<void(uint32_t notifyId)>& run)
{
	bool searched = false;  // the patterns, all at once when the first rule needs its own
	size_t searchedIndex = 0;
	for (BaseObject* o = rules.next(nullptr); o; o = rules.next(o)) {
		const auto& rule = static_cast<const SyslogRule&>(*o);
		if (!rule.enabled)
			continue;
		const Regex* searchable = searchedPattern(rule);
		size_t index = searchable ? searchedIndex++ : 0;
		if (!sourceAgrees(rule, sender))
			continue;
		// A pattern that did not compile is in no text.
		if (rule.compiledRegexp()) {
			if (searchable && !searched) {
				patterns.search(rules, text);
				searched = true;
			}
			bool found = searchable && patterns.found(index);
			if (found == rule.regexpNot)
				continue;
		}
		if (rule.action == kDrop)
			return;
		run(rule.notifyID);
		if (rule.action == kAccept)
			return;
	}
}
