// The send-and-expect script shared by TCP and UDP probes: up to three stages,
// each waiting until the bytes received since the stage began match its
// pattern, then sending the next text. Each byte is searched once, when it
// arrives. Knows nothing of sockets.
//
// Most probes send a few short texts and expect a fixed beginning of the
// answer ("^HTTP/1\\."): the texts are kept in a small buffer of the stages'
// own, and a pattern that is only a fixed beginning is matched by comparing
// bytes, with the same verdict the automaton would give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/courier/message.h"
#include "platform/kitbag/regex_matcher.h"
#include "probeagent/pattern_cache.h"
#include "probeagent/request_text.h"

namespace probeagent {

class ExpectStages {
public:
	// Bytes one stage may gather without a match before the probe fails.
	static constexpr size_t kMaxStageBytes = 64 * 1024;
	// Texts to send of at most this many bytes together need no allocation.
	static constexpr size_t kInlineTextBytes = 64;

	struct Step {
		enum class Outcome { Wait, Finish, Fail };
		Outcome outcome = Outcome::Wait;
		std::string_view send;  // to send now, before finishing or waiting (may be empty); a text of the stages
		std::string failure;    // Fail: the text of the failed reply
	};

	ExpectStages() = default;
	ExpectStages(const ExpectStages&) = delete;
	ExpectStages& operator=(const ExpectStages&) = delete;

	// Takes the texts and patterns of the request (AGENT_SEND1 to AGENT_EXPECT3),
	// the patterns compiled through the cache; the texts are copied, the
	// request need not outlive the stages. connectOnly: the first stage completes without looking at
	// pattern 1. Returns "" when every pattern compiled, else the failure text.
	std::string load(const AgentFields& request, bool connectOnly, PatternCache& patterns);
	std::string load(const zt::message& request, bool connectOnly, PatternCache& patterns)
	{
		return load(AgentFields(request), connectOnly, patterns);
	}

	// The text to send at the start (AGENT_SEND1).
	std::string_view firstSend() const { return sendText(0); }
	// Feeds what arrived (possibly nothing: the connection just came up) and
	// says what to do next. After Finish or Fail every feed answers Wait.
	Step feed(std::string_view data);

	uint32_t stage() const { return stage_; }
	size_t pendingBytes() const { return stageBytes_; }

private:
	static constexpr int kStages = 3;
	std::string_view sendText(int stage) const
	{
		return {texts_ + sendStart_[stage], size_t(sendStart_[stage + 1] - sendStart_[stage])};
	}
	// Whether the current stage's pattern has matched what arrived in it so far, with data.
	bool matchesWith(const zt::RegexMatcher& pattern, std::string_view data);

	// The three texts one after the other, in inlineTexts_ or heapTexts_.
	char inlineTexts_[kInlineTextBytes];
	std::unique_ptr<char[]> heapTexts_;
	const char* texts_ = inlineTexts_;
	uint32_t sendStart_[kStages + 1] = {};  // text i is [sendStart_[i], sendStart_[i + 1])

	std::shared_ptr<const zt::RegexMatcher> patterns_[kStages];  // nullptr: no waiting in that stage
	// Per stage: the pattern is a fixed beginning, these bytes of its matcher; else empty.
	std::string_view literals_[kStages];
	bool connectOnly_ = false;
	bool done_ = false;
	uint32_t stage_ = 0;                       // 0, 1 or 2
	std::optional<zt::PatternSearch> search_;  // the current stage's pattern over what it received
	size_t stageBytes_ = 0;                    // received since the current stage began
	bool literalMissed_ = false;               // the stage's fixed beginning can no longer match
};

}  // namespace probeagent
