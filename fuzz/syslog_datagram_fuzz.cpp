// Syslog datagrams come from anyone who can reach the server's port, and
// rule patterns from administrators: any sender, datagram and pattern must
// build its text and go through the rules without a crash, the text must be
// the dotted sender, ": " and the datagram, two walks must agree, and the
// search of all patterns at once must find what each pattern finds alone.
//
// Input: 4 bytes of sender address, 1 byte of flags, 1 byte of pattern
// length n, n bytes of pattern, then the datagram.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/object/regex.h"
#include "base/schema/common.h"
#include "base/schema/rule_types.h"
#include "common/maps/rule_maps.h"
#include "server/syslog/syslog_matching.h"
#include "server/syslog/udp_socket.h"

namespace {

void check(bool ok, const char* what)
{
	if (!ok) {
		std::fprintf(stderr, "syslog_datagram_fuzz: %s\n", what);
		std::abort();
	}
}

// Rules of every kind that do not depend on the input, ahead of the fuzzed one.
void addFixedRules(SyslogRules& rules)
{
	struct Fixed {
		uint32_t action;
		const char* first;
		const char* last;
		bool srcNot;
		const char* pattern;
		bool regexpNot;
	};
	const Fixed fixed[] = {
		{1, "10.0.0.0", "10.0.0.255", false, nullptr, false},
		{1, nullptr, nullptr, false, "^[0-9.]+: <[0-9]+>", false},
		{1, "192.168.0.0", "192.168.255.255", true, "error|fail", true},
		{1, nullptr, nullptr, false, "((", false},
	};
	uint32_t notify = 1;
	for (const Fixed& f : fixed) {
		ref<SyslogRule> rule(new SyslogRule);
		rule->action = f.action;
		rule->notifyID = notify++;
		if (f.first) {
			rule->srcSet = true;
			rule->src.first = inet_addr(f.first);
			rule->src.second = inet_addr(f.last);
			rule->srcNot = f.srcNot;
		}
		if (f.pattern) {
			rule->regexpSet = true;
			rule->regexp = f.pattern;
			rule->regexpNot = f.regexpNot;
		}
		rule->updateCompiledRegexp();
		rules.add(rule.get());
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static Common* common = new Common;  // one type registry for the whole run
	(void)common;
	if (size < 6)
		return 0;
	uint32_t sender;
	std::memcpy(&sender, data, 4);
	uint8_t flags = data[4];
	size_t patternLength = std::min<size_t>(data[5], size - 6);
	std::string pattern(reinterpret_cast<const char*>(data + 6), patternLength);
	std::string_view datagram(reinterpret_cast<const char*>(data + 6 + patternLength), size - 6 - patternLength);
	if (datagram.size() > kMaxDatagramBytes)
		datagram = datagram.substr(0, kMaxDatagramBytes);

	SyslogRules rules;
	addFixedRules(rules);
	ref<SyslogRule> fuzzed(new SyslogRule);
	fuzzed->action = flags % 3;
	fuzzed->enabled = flags & 0x04;
	fuzzed->srcSet = flags & 0x08;
	fuzzed->srcNot = flags & 0x10;
	fuzzed->src.first = sender & 0x00ffffff;
	fuzzed->src.second = sender | 0xff000000;
	fuzzed->regexpSet = flags & 0x20;
	fuzzed->regexpNot = flags & 0x40;
	fuzzed->regexp = pattern;
	fuzzed->notifyID = 99;
	fuzzed->updateCompiledRegexp();
	rules.add(fuzzed.get());

	std::string text = syslogText(sender, datagram);
	char dotted[INET_ADDRSTRLEN] = "";
	::inet_ntop(AF_INET, &sender, dotted, sizeof dotted);
	check(text == std::string(dotted) + ": " + std::string(datagram), "the text is not the sender and the datagram");

	std::vector<uint32_t> first, second;
	SyslogPatterns patterns;
	matchSyslogRules(rules, patterns, sender, text, [&](uint32_t id) { first.push_back(id); });
	matchSyslogRules(rules, patterns, sender, text, [&](uint32_t id) { second.push_back(id); });
	check(first == second, "two walks of the same rules differ");
	// The one search of all patterns answers as each pattern alone.
	patterns.search(rules, text);
	size_t k = 0;
	for (BaseObject* o = rules.next(nullptr); o; o = rules.next(o))
		if (const Regex* pattern = searchedPattern(static_cast<const SyslogRule&>(*o)))
			check(patterns.found(k++) == pattern->match(text), "the one search and a pattern alone differ");
	check(first.size() <= 5, "a rule ran twice");
	while (BaseObject* o = rules.next(nullptr))
		rules.removeObj(o);
	return 0;
}
