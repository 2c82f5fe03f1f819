// What a probed service sends back, fed in fragments through a probe's stages:
// the first bytes choose the patterns' texts, the rest is the received data.
// The search of pattern 1, fed the same fragments, must agree with matching
// the whole text received so far.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wire/probe_agent_wire.h"
#include "probeagent/expect_stages.h"

namespace {

constexpr size_t kPiece = 7;
constexpr size_t kCheckedBytes = 512;  // the whole-text comparison is quadratic

void checkSearchAgreesWithWholeText(const std::string& pattern, std::string_view data)
{
	std::string error;
	auto matcher = zt::RegexMatcher::compile(pattern, &error);
	if (!matcher)
		return;
	zt::PatternSearch search(*matcher);
	data = data.substr(0, kCheckedBytes);
	for (size_t at = 0; at < data.size() && !search.matched(); at += kPiece)
		if (search.feed(data.substr(at, kPiece)) != matcher->matches(data.substr(0, at + kPiece)))
			__builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view in(reinterpret_cast<const char*>(data), size);
	// Three patterns, each up to a newline, then the service's bytes.
	zt::message request;
	const uint32_t keys[] = {probeagent::AGENT_EXPECT1, probeagent::AGENT_EXPECT2, probeagent::AGENT_EXPECT3};
	for (uint32_t key : keys) {
		size_t nl = in.find('\n');
		if (nl == std::string_view::npos || nl > 64)
			return 0;
		request.insert(key, std::string(in.substr(0, nl)));
		in.remove_prefix(nl + 1);
	}
	checkSearchAgreesWithWholeText(request.get<std::string>(probeagent::AGENT_EXPECT1), in);
	static probeagent::PatternCache patterns;
	probeagent::ExpectStages stages;
	if (!stages.load(request, false, patterns).empty())
		return 0;
	stages.feed({});
	for (size_t at = 0; at < in.size(); at += kPiece) {
		auto step = stages.feed(in.substr(at, kPiece));
		if (stages.pendingBytes() > probeagent::ExpectStages::kMaxStageBytes + kPiece)
			__builtin_trap();
		if (step.outcome != probeagent::ExpectStages::Step::Outcome::Wait)
			break;
	}
	return 0;
}
