// Sharing requests in flight and serving their waiters.
#include "server/calc/delayed_calc.h"

#include <algorithm>

#include "platform/courier/clock.h"
#include "server/calc/delays.h"
#include "server/calc/paused_run.h"

// Held in the caller's memory slot, or by the paused run it was handed over
// to: a new run of the caller, its tree going or the paused run going drops
// the waiter, which leaves the request's list, so an abandoned caller is
// never called back.
class DelayedCalc::Waiter : public RefObject {
public:
	Waiter(Request* request, CalcState* state)
		: request(request), state(state), run(state->runNumber()), inFunction(state->inFunction)
	{
		request->waiters_.push_back(this);
	}
	~Waiter() override
	{
		auto& list = request->waiters_;
		list.erase(std::remove(list.begin(), list.end(), this), list.end());
	}

	ref<Request> request;
	CalcState* state;  // kept alive by its tree, which holds this waiter; none once handed over
	uint64_t run;
	bool inFunction;
	PausedRun* paused = nullptr;  // alive: it holds this waiter
};

DelayedCalc::Request::~Request() { settle(*this); }

void DelayedCalc::Request::abandon()
{
	ref<Request> keep(this);
	completed_ = true;
	// The context is going and has let go of its questions already.
	asked_ = false;
	settle(*this);
	work = nullptr;
}

void DelayedCalc::settle(Request& request)
{
	if (request.linked_ && request.calc_)
		request.calc_->unlink(request);
	if (request.asked_)
		request.context->removeQuestion(&request);
	request.asked_ = false;
}

DelayedCalc::DelayedCalc() : life_(std::make_shared<char>()) {}

DelayedCalc::~DelayedCalc() = default;

void DelayedCalc::unlink(Request& request)
{
	if (!request.linked_)
		return;
	request.linked_ = false;
	auto found = pending_.find(&request);
	if (found != pending_.end() && *found == &request)
		pending_.erase(found);
}

bool DelayedCalc::handOver(CalcState& state, PausedRun& paused)
{
	auto* waiter = dynamic_cast<Waiter*>(state.memory.get());
	if (!waiter || waiter->state != &state || waiter->run != state.runNumber())
		return false;
	waiter->state = nullptr;
	waiter->paused = &paused;
	paused.await(std::move(state.memory));
	return true;
}

void DelayedCalc::perform(CalcState* s)
{
	CalcContext& context = *s->context;
	uint64_t steadyUntilMs = 0;
	const CalcValue* kept = s->resumed ? s->resumed->answer(*this, s->params, &steadyUntilMs) : nullptr;
	if (!kept)
		kept = context.findAnswer(*this, s->params, &steadyUntilMs);
	if (kept) {
		*s->result = *kept;
		s->steadyUntil(steadyUntilMs);
		s->complete();
		return;
	}
	auto found = pending_.find(PendingProbe{context.serial(), s->params});
	if (found != pending_.end()) {
		s->memory = new Waiter(*found, s);
		return;
	}
	ref<Request> request(new Request);
	request->context = &context;
	request->contextSerial = context.serial();
	request->params = s->params;
	request->calc_ = this;
	pending_.insert(request.get());
	request->linked_ = true;
	context.addQuestion(request.get());
	request->asked_ = true;
	s->memory = new Waiter(request.get(), s);
	start(*request);
}

void DelayedCalc::complete(Request& request, uint32_t seconds) { completeHolding(request, secondsToMs(seconds), 0); }

void DelayedCalc::completeHolding(Request& request, uint64_t keepMs, uint64_t steadyUntilMs, Kept keptFor)
{
	if (request.completed_)
		return;
	request.completed_ = true;
	ref<Request> keep(&request);
	// Not abandoned: its context is alive.
	settle(request);
	bool kept = !request.waiters_.empty() && keepMs != 0;
	if (kept && keptFor == Kept::ForTheRound)
		kept = request.context->keepRoundAnswer(*this, request.params, request.result, keepMs, steadyUntilMs);
	else if (kept)
		request.context->keepAnswer(*this, request.params, request.result, keepMs, steadyUntilMs);
	// An answer asked again at the next run may differ unless it is kept.
	uint64_t holdsUntil = kept ? std::max(zt::clock().monotonicMs() + keepMs, steadyUntilMs) : steadyUntilMs;
	while (!request.waiters_.empty()) {
		ref<Waiter> waiter(request.waiters_.front());
		request.waiters_.erase(request.waiters_.begin());
		if (waiter->paused) {
			waiter->paused->answered(*this, request.params, request.result, holdsUntil);
			continue;
		}
		CalcState* state = waiter->state;
		ref<CalcState> holdState(state);
		if (state->attached() && state->runNumber() == waiter->run) {
			*state->result = request.result;
			state->steadyUntil(holdsUntil);
			state->complete();
		}
		// The completion may have started a new run that waits anew.
		if (state->memory.get() == waiter.get())
			state->memory = nullptr;
	}
	// The work is done; holding it longer would keep the answer's callback.
	request.work = nullptr;
}

CalcAnswer DelayedCalc::answerKeptFor(Request& request, uint32_t seconds)
{
	ref<Request> held(&request);
	return [this, held, seconds](CalcValue value) {
		held->result = std::move(value);
		complete(*held, seconds);
	};
}

bool DelayedCalc::askedFromOutsideFunctions(const Request& request)
{
	return std::any_of(request.waiters_.begin(), request.waiters_.end(),
		[](const Waiter* waiter) { return !waiter->inFunction; });
}

void DelayedCalc::holdWork(Request& request, ref<RefObject> work)
{
	if (!request.completed_)
		request.work = std::move(work);
}
