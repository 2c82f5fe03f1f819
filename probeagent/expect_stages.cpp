// Stage stepping of send-and-expect probes.
#include "probeagent/expect_stages.h"

#include "platform/wire/probe_agent_wire.h"
#include "probeagent/request_text.h"

namespace probeagent {

namespace {

constexpr uint32_t kSendKeys[] = {AGENT_SEND1, AGENT_SEND2, AGENT_SEND3};
constexpr uint32_t kExpectKeys[] = {AGENT_EXPECT1, AGENT_EXPECT2, AGENT_EXPECT3};

}  // namespace

std::string ExpectStages::load(const AgentFields& request, bool connectOnly, PatternCache& patterns)
{
	connectOnly_ = connectOnly;
	for (int i = 0; i < kStages; i++) {
		sends_[i] = request.text(kSendKeys[i]);
		std::string_view pattern = request.text(kExpectKeys[i]);
		if (pattern.empty())
			continue;
		std::string why;
		patterns_[i] = patterns.get(pattern, &why);
		if (!patterns_[i])
			return "invalid pattern " + std::to_string(i + 1) + " \"" + std::string(pattern) + "\": " + why;
	}
	return {};
}

ExpectStages::Step ExpectStages::feed(std::string_view data)
{
	Step step;
	if (done_)
		return step;
	stageBytes_ += data.size();
	const zt::RegexMatcher* pattern = patterns_[stage_].get();
	bool looks = pattern && !(stage_ == 0 && connectOnly_);
	if (looks) {
		if (!search_)
			search_.emplace(*pattern);
		if (!search_->feed(data)) {
			if (stageBytes_ > kMaxStageBytes) {
				done_ = true;
				step.outcome = Step::Outcome::Fail;
				step.failure = "more than " + std::to_string(kMaxStageBytes) +
					" bytes received without a match of pattern " + std::to_string(stage_ + 1);
			}
			return step;
		}
	}
	// The stage is complete: what it received is not looked at again.
	search_.reset();
	stageBytes_ = 0;
	if (stage_ + 1 < kStages) {
		stage_++;
		step.send = sends_[stage_];
		if (patterns_[stage_])
			return step;
	}
	done_ = true;
	step.outcome = Step::Outcome::Finish;
	return step;
}

}  // namespace probeagent
