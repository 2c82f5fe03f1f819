// Calculations that ask the evaluation's context: its link and device, the
// services on the bus (ping, tal_command, the SNMP functions) and the code
// of script functions. The services answer through CalcServices, now or
// later; identical calls in flight and answer caches are not done here.
#pragma once

#include "server/calc/calc.h"

class LinkIndexCalc : public Calc {
public:
	void perform(CalcState* state) override;
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {0, 0}; }
};

class DevicePropertyCalc : public Calc {
public:
	void perform(CalcState* state) override;
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {1, 1}; }
};

enum class CalcService { Ping, TalCommand, Oid, OidRaw, OidColumn, OidColumnRaw };

// One service function: its result comes from the context's services.
class ServiceCalc : public Calc {
public:
	explicit ServiceCalc(CalcService service);
	void perform(CalcState* state) override;
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {1, maxParams_}; }

private:
	CalcService service_;
	uint32_t maxParams_;
};

// A function written in the language: runs its code in the caller's context
// (one evaluation per context) and answers with its result; code that did
// not parse (none) answers "parse failed".
class ScriptCalc : public Calc {
public:
	explicit ScriptCalc(ref<ParseNode> code);
	void perform(CalcState* state) override;
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {0, 0}; }
	ParseNode* code() const { return code_.get(); }

private:
	ref<ParseNode> code_;
};
