// Calculations whose answer comes from elsewhere (a user function's code, the
// ping service, a router script, the SNMP layer). Identical calls in flight
// (same context, same parameter values) share one request, and each answer
// is kept in the caller's context for a few seconds, so labels, probes and
// data sources asking the same question do not each go to the network.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "server/calc/calc.h"

// Parameter lists ordered as keys: member by member, whatever their kind.
struct ParamsLess {
	bool operator()(const std::vector<CalcValue>& a, const std::vector<CalcValue>& b) const
	{
		return lessValueLists(a, b);
	}
};

class DelayedCalc : public Calc {
public:
	class Waiter;

	// One question in flight for one context and parameter list.
	class Request : public ContextQuestion {
	public:
		~Request() override;
		// Its context went: the work goes and no answer is kept.
		void abandon() override;

		// Alive until the request is answered: a context abandons the
		// questions it still has when it goes.
		CalcContext* context;
		uint64_t contextSerial = 0;  // its key, readable after the context went
		std::vector<CalcValue> params;
		CalcValue result;
		// The outstanding work (a pending bus request, a listener): dropping
		// it abandons the question.
		ref<RefObject> work;

	private:
		friend class DelayedCalc;
		friend class Waiter;
		ref<DelayedCalc> calc_;
		std::vector<Waiter*> waiters_;  // in joining order
		bool linked_ = false;           // in the calc's pending index
		bool completed_ = false;        // a late second answer changes nothing
		bool asked_ = false;            // in its context's questions, so the context is alive
	};

	DelayedCalc();
	~DelayedCalc() override;

	void perform(CalcState* state) final;

	// Requests in flight (for tests).
	size_t pendingCount() const { return pending_.size(); }
	// When state waits for a call's answer, the answer goes to paused from
	// now on, which holds the waiter, and the state may go with its tree.
	// False when state waits for no answer.
	static bool handOver(CalcState& state, PausedRun& paused);
	// Tells a context's evaluation of this function from one of a function
	// that went and left its address to this one.
	const std::shared_ptr<const void>& life() const { return life_; }
	// The parameter lists of its answers that contexts keep, each once.
	AnswerKeys& answerKeys() const { return answerKeys_; }

protected:
	// Starts the work of a new request; the subclass calls complete (now or
	// later) when request.result holds the answer.
	virtual void start(Request& request) = 0;
	// Serves the request's waiters and keeps its answer for seconds in the
	// context (not at all for 0 or when nobody waits any more).
	void complete(Request& request, uint32_t seconds);
	// The same, keeping the answer keepMs; it holds until steadyUntilMs
	// (monotonic), and at least as long as it is kept. An answer kept for the
	// round goes sooner, when its context stops asking (CalcContext).
	enum class Kept { ForItsTime, ForTheRound };
	void completeHolding(Request& request, uint64_t keepMs, uint64_t steadyUntilMs, Kept kept = Kept::ForItsTime);
	// Keeps the request's outstanding work unless it is answered already.
	static void holdWork(Request& request, ref<RefObject> work);
	// Whether an expression outside user functions' code waits for it.
	static bool askedFromOutsideFunctions(const Request& request);
	// An answer callback that makes its value the request's result, kept
	// for seconds; it holds the request until it is answered.
	CalcAnswer answerKeptFor(Request& request, uint32_t seconds);

private:
	// Requests in flight by (context serial, params), looked up without a
	// copy of the parameters: a store's devices wait for a dozen calls each.
	struct PendingProbe {
		uint64_t contextSerial;
		const std::vector<CalcValue>& params;
	};
	struct PendingLess {
		using is_transparent = void;
		static bool less(uint64_t a, const std::vector<CalcValue>& ap, uint64_t b, const std::vector<CalcValue>& bp)
		{
			return a != b ? a < b : lessValueLists(ap, bp);
		}
		bool operator()(const Request* a, const Request* b) const
		{
			return less(a->contextSerial, a->params, b->contextSerial, b->params);
		}
		bool operator()(const Request* a, const PendingProbe& b) const
		{
			return less(a->contextSerial, a->params, b.contextSerial, b.params);
		}
		bool operator()(const PendingProbe& a, const Request* b) const
		{
			return less(a.contextSerial, a.params, b->contextSerial, b->params);
		}
	};
	void unlink(Request& request);
	// Out of the pending index and its context's questions.
	static void settle(Request& request);

	std::set<Request*, PendingLess> pending_;
	std::shared_ptr<const void> life_;
	mutable AnswerKeys answerKeys_;
};
