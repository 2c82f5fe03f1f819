// What a probed service sends back, fed in fragments through a probe's stages:
// the first bytes choose the patterns' texts, the rest is the received data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "probeagent/agent_keys.h"
#include "probeagent/expect_stages.h"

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
	probeagent::ExpectStages stages;
	if (!stages.load(request, false).empty())
		return 0;
	stages.feed({});
	for (size_t at = 0; at < in.size(); at += 7) {
		auto step = stages.feed(in.substr(at, 7));
		if (stages.pendingBytes() > probeagent::ExpectStages::kMaxStageBytes + 7)
			__builtin_trap();
		if (step.outcome != probeagent::ExpectStages::Step::Outcome::Wait)
			break;
	}
	return 0;
}
