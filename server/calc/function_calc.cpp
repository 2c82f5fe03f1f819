// Running a user function's code in the caller's context.
#include "server/calc/function_calc.h"

#include <algorithm>

#include "platform/courier/clock.h"
#include "server/calc/delays.h"
#include "server/calc/evaluation.h"
#include "server/calc/parser.h"
#include "server/calc/spare_tree.h"

namespace {

// The longest an answer is kept because everything it was made of holds
// that long (a failed SNMP read, a storage column): a label that refreshes
// meanwhile takes the answer instead of running the code again.
constexpr uint64_t kLongestHoldMs = 600000;

// The listener of the code's evaluation, held by the request.
class WaitingCode : public RefObject {
public:
	ListenerHandle handle;
};

}  // namespace

FunctionCalc::FunctionCalc(ref<ParseNode> code) : code_(std::move(code)), spare_(std::make_shared<SpareTree>()) {}

void FunctionCalc::start(Request& request)
{
	Evaluation* evaluation = request.context->functionEvaluation(*this, code_.get());
	evaluation->shareSpareTree(spare_);
	ref<WaitingCode> waiting(new WaitingCode);
	ref<Request> held(&request);
	// The evaluation is alive while it delivers.
	waiting->handle = evaluation->evaluate([this, held, evaluation](const CalcValue& value) {
		held->result = value;
		uint64_t now = zt::clock().monotonicMs();
		uint64_t steadyUntil = evaluation->steadyUntilMs();
		uint64_t holdsFor = steadyUntil > now ? std::min(steadyUntil - now, kLongestHoldMs) : 0;
		// Not abandoned, as the context drops the evaluation before it
		// abandons its questions: the context is alive.
		held->context->releaseFunctionEvaluation(*this);
		// Only the call of a label, probe or data source keeps it longer: a
		// function called by another is asked again only when that one runs
		// again, and the context need not hold its answer meanwhile: it
		// serves the other calls of the round, and goes with it.
		if (!askedFromOutsideFunctions(*held)) {
			completeHolding(*held, secondsToMs(kAnswerSeconds), steadyUntil, Kept::ForTheRound);
			return;
		}
		completeHolding(*held, std::max(secondsToMs(kAnswerSeconds), holdsFor), steadyUntil);
	});
	holdWork(request, waiting);
}
