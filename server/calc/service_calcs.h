// The functions that ask the services of the context: ping(), tal_command()
// and the SNMP reads. Each is a delayed calculation: identical calls share a
// request and answers are kept in the context (5 s; SNMP reads as long as
// their parameters 2 and 3 say, failures 300 s by default and a part of a
// quarter more that differs from context to context: delays.h, or until the
// device's SNMP back-off ends when that is later).
#pragma once

#include "server/calc/delayed_calc.h"

class PingCalc : public DelayedCalc {
public:
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {1, 4}; }

protected:
	void start(Request& request) override;
};

class TalCommandCalc : public DelayedCalc {
public:
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {1, 1}; }

protected:
	void start(Request& request) override;
};

// oid() and oid_raw() (column false), oid_column() and oid_column_raw().
class OidCalc : public DelayedCalc {
public:
	OidCalc(bool column, bool raw) : column_(column), raw_(raw) {}
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {1, 5}; }

protected:
	void start(Request& request) override;

private:
	// The time an answer is kept: parameter 2 (default 5 s), for a failure
	// parameter 3 (default 300 s) spread by failureHoldMs, or until the
	// device's rest ends (restsUntilMs, monotonic) when that is later. A
	// failure time of 0 keeps no failure, rest or not.
	void completeSnmp(Request& request, bool failed, uint64_t restsUntilMs);

	bool column_;
	bool raw_;
};
