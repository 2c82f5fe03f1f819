// Stage stepping of send-and-expect probes.
#include "probeagent/expect_stages.h"

#include <algorithm>
#include <cstring>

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
	std::string_view sends[kStages];
	size_t total = 0;
	for (int i = 0; i < kStages; i++) {
		sends[i] = request.text(kSendKeys[i]);
		total += sends[i].size();
	}
	char* texts = inlineTexts_;
	if (total > kInlineTextBytes) {
		heapTexts_ = std::make_unique<char[]>(total);
		texts = heapTexts_.get();
	}
	texts_ = texts;
	for (int i = 0; i < kStages; i++) {
		if (!sends[i].empty())
			std::memcpy(texts + sendStart_[i], sends[i].data(), sends[i].size());
		sendStart_[i + 1] = uint32_t(sendStart_[i] + sends[i].size());
	}
	for (int i = 0; i < kStages; i++) {
		std::string_view pattern = request.text(kExpectKeys[i]);
		if (pattern.empty())
			continue;
		std::string why;
		// The fixed beginning's bytes live in the matcher, which the stage holds.
		patterns_[i] = patterns.get(pattern, &why, &literals_[i]);
		if (!patterns_[i])
			return "invalid pattern " + std::to_string(i + 1) + " \"" + std::string(pattern) + "\": " + why;
	}
	return {};
}

bool ExpectStages::matchesWith(const zt::RegexMatcher& pattern, std::string_view data)
{
	std::string_view literal = literals_[stage_];
	if (literal.empty()) {
		if (!search_)
			search_.emplace(pattern);
		return search_->feed(data);
	}
	// The stage has seen stageBytes_ bytes, data included: compare those of
	// data that fall within the fixed beginning.
	size_t before = stageBytes_ - data.size();
	// (An empty piece, the connection coming up, may have no bytes at all.)
	if (!literalMissed_ && before < literal.size() && !data.empty()) {
		size_t compared = std::min(data.size(), literal.size() - before);
		literalMissed_ = std::memcmp(data.data(), literal.data() + before, compared) != 0;
	}
	return !literalMissed_ && stageBytes_ >= literal.size();
}

ExpectStages::Step ExpectStages::feed(std::string_view data)
{
	Step step;
	if (done_)
		return step;
	stageBytes_ += data.size();
	const zt::RegexMatcher* pattern = patterns_[stage_].get();
	bool looks = pattern && !(stage_ == 0 && connectOnly_);
	if (looks && !matchesWith(*pattern, data)) {
		if (stageBytes_ > kMaxStageBytes) {
			done_ = true;
			step.outcome = Step::Outcome::Fail;
			step.failure = "more than " + std::to_string(kMaxStageBytes) +
				" bytes received without a match of pattern " + std::to_string(stage_ + 1);
		}
		return step;
	}
	// The stage is complete: what it received is not looked at again.
	search_.reset();
	stageBytes_ = 0;
	literalMissed_ = false;
	if (stage_ + 1 < kStages) {
		stage_++;
		step.send = sendText(stage_);
		if (patterns_[stage_])
			return step;
	}
	done_ = true;
	step.outcome = Step::Outcome::Finish;
	return step;
}

}  // namespace probeagent
