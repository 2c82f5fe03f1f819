// Calculations that answer from the evaluation's context at once: its link
// and its device's properties. Those that ask services on the bus are in
// service_calcs.h.
#pragma once

#include "server/calc/calc.h"

class LinkIndexCalc : public Calc {
public:
	void perform(CalcState* state) override;
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {0, 0}; }
	bool variesEachRun() const override { return true; }  // the link may change
};

class DevicePropertyCalc : public Calc {
public:
	void perform(CalcState* state) override;
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {1, 1}; }
	bool variesEachRun() const override { return true; }  // the device may change
};
