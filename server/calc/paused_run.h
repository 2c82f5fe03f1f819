// PausedRun: what an evaluation keeps of a run that waits for services, in
// place of its state tree: the answers that came for it and the calls it
// still waits for. When the last of those is answered, the run starts again
// from the beginning, and each call it already had an answer for takes that
// answer at once. A device whose reads wait (an agent that never answers
// lets each wait its whole time-out) so costs every evaluation under its
// label a few answers, however large their expressions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "server/calc/calc.h"

class PausedRun : public RefObject {
public:
	// resume starts the run again; called once the last awaited call is
	// answered.
	explicit PausedRun(std::function<void()> resume);
	~PausedRun() override;

	// The waiter of a call the run waits for: held here, so dropping the run
	// withdraws it.
	void await(ref<RefObject> waiter);
	// One awaited call answered: its answer is kept for the run's next start,
	// which comes when no other call is awaited.
	void answered(const Calc& calc, const std::vector<CalcValue>& params, const CalcValue& value,
		uint64_t steadyUntilMs);
	// The kept answer of calc for params (until when it holds in
	// steadyUntilMs); none when the run had none.
	const CalcValue* answer(const Calc& calc, const std::vector<CalcValue>& params, uint64_t* steadyUntilMs) const;

	size_t awaited() const { return awaited_; }
	size_t answerCount() const { return answers_.size(); }

	// Runs waiting in the process (for tests and the server's counters).
	static size_t livePaused();

private:
	struct Answer {
		const Calc* calc;  // alive: the evaluation's parse tree holds it
		std::vector<CalcValue> params;
		CalcValue value;
		uint64_t steadyUntilMs;
	};

	std::function<void()> resume_;
	std::vector<ref<RefObject>> waiters_;
	size_t awaited_ = 0;
	std::vector<Answer> answers_;
};
