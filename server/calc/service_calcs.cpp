// Service calls of the expression language and their cache times.
#include "server/calc/service_calcs.h"

#include <utility>

#include "platform/courier/clock.h"
#include "server/calc/delays.h"
#include "server/calc/snmp_rests.h"

namespace {

// The answer callback of a request: keeps it alive until it is answered.
template <class F>
auto answering(DelayedCalc::Request& request, F onValue)
{
	ref<DelayedCalc::Request> held(&request);
	return [held, onValue](auto&&... value) { onValue(*held, value...); };
}

}  // namespace

void PingCalc::start(Request& request)
{
	// Set before the service is asked, so an answer that arrives during the call is not
	// overwritten by these placeholders.
	auto failed = CalcValue::ofNumber(-1);
	request.result = CalcValue::ofArray({failed, failed, failed, CalcValue::ofText("")});
	holdWork(request,
		request.context->services->ping(*request.context, request.params, answerKeptFor(request, kAnswerSeconds)));
}

void TalCommandCalc::start(Request& request)
{
	request.result = CalcValue::ofText("");
	holdWork(request,
		request.context->services->talCommand(*request.context, request.params,
			answerKeptFor(request, kAnswerSeconds)));
}

void OidCalc::start(Request& request)
{
	CalcServices& services = *request.context->services;
	auto onAnswer = answering(request, [this](Request& r, CalcValue value, bool failed, uint64_t restsUntilMs) {
		// The value is this call's own copy, so it can be moved; it is stored before completeSnmp
		// completes the request.
		r.result = std::move(value);
		completeSnmp(r, failed, restsUntilMs);
	});
	holdWork(request,
		column_ ? services.oidColumn(*request.context, request.params, raw_, onAnswer)
				: services.oid(*request.context, request.params, raw_, onAnswer));
}

void OidCalc::completeSnmp(Request& request, bool failed, uint64_t restsUntilMs)
{
	if (!failed) {
		// Index 1 is the call's second parameter.
		complete(request, cacheSeconds(request.params, 1, kAnswerSeconds));
		return;
	}
	const uint64_t holdMs = secondsToMs(cacheSeconds(request.params, 2, SnmpRests::kFailureSeconds));
	const uint64_t nowMs = zt::clock().monotonicMs();
	// Both times are unsigned, so a rest that is already over must give 0 here; a plain
	// subtraction would wrap to a huge hold.
	const uint64_t restLeftMs = restsUntilMs > nowMs ? restsUntilMs - nowMs : 0;
	// With a hold of 300000 ms and a context share of 128, the failure is kept 337500 ms; a rest
	// with 600000 ms left raises that to 600000. A third parameter of 0 gives 0 even while the
	// device rests.
	completeHolding(request, SnmpRests::failureKeptMs(holdMs, request.contextSerial, restLeftMs), 0);
}
