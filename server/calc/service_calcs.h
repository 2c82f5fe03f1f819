// The functions that ask the services of the context: ping(), tal_command()
// and the SNMP reads. Each is a delayed calculation: identical calls share a
// request and answers are kept in the context (5 s; SNMP reads as long as
// their parameters 2 and 3 say, failures as snmp_rests.h keeps them).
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
	// The time an answer is kept: parameter 2 (default 5 s); a failure's by
	// parameter 3 and the device's rest (restsUntilMs, monotonic), as
	// SnmpRests::failureKeptMs says.
	void completeSnmp(Request& request, bool failed, uint64_t restsUntilMs);

	bool column_;
	bool raw_;
};
