// Keeping a waiting run's answers and starting it again.
#include "server/calc/paused_run.h"

#include <algorithm>

namespace {

size_t livePausedCount = 0;

bool sameParams(const std::vector<CalcValue>& a, const std::vector<CalcValue>& b)
{
	return !lessValueLists(a, b) && !lessValueLists(b, a);
}

}  // namespace

PausedRun::PausedRun(std::function<void()> resume) : resume_(std::move(resume)) { ++livePausedCount; }

PausedRun::~PausedRun() { --livePausedCount; }

size_t PausedRun::livePaused() { return livePausedCount; }

void PausedRun::await(ref<RefObject> waiter)
{
	waiters_.push_back(std::move(waiter));
	++awaited_;
}

void PausedRun::answered(const Calc& calc, const std::vector<CalcValue>& params, const CalcValue& value,
	uint64_t steadyUntilMs)
{
	// Two nodes of the run may wait for one call.
	if (!answer(calc, params, nullptr))
		answers_.push_back(Answer{&calc, params, value, steadyUntilMs});
	if (awaited_ == 0 || --awaited_ != 0)
		return;
	// Every waiter was served; the run that starts now waits anew if it must.
	// The evaluation may let go of this run while it starts again.
	ref<PausedRun> keep(this);
	std::vector<ref<RefObject>> served;
	served.swap(waiters_);
	std::function<void()> resume = resume_;
	resume();
}

const CalcValue* PausedRun::answer(const Calc& calc, const std::vector<CalcValue>& params,
	uint64_t* steadyUntilMs) const
{
	auto found = std::find_if(answers_.begin(), answers_.end(),
		[&](const Answer& kept) { return kept.calc == &calc && sameParams(kept.params, params); });
	if (found == answers_.end())
		return nullptr;
	if (steadyUntilMs)
		*steadyUntilMs = found->steadyUntilMs;
	return &found->value;
}
