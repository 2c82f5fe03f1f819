// The calculations that compute at once: functions written in C++ over
// their parameters (ImmediateCalc), and the constants of number and string
// literals.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "server/calc/calc.h"

// A native: writes result from the parameters; the result's kind is set to
// the calc's result type before it runs.
using CalcNative = void (*)(CalcValue& result, const std::vector<CalcValue>& params);

class ImmediateCalc : public Calc {
public:
	// A max of -1 means max equals min.
	ImmediateCalc(CalcNative native, CalcValueKind resultType, uint32_t min, int32_t max = -1);
	void perform(CalcState* state) override;
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {min_, max_}; }

private:
	CalcNative native_;
	CalcValueKind resultType_;
	uint32_t min_;
	uint32_t max_;
};

// rand(): a number from 0 to 1 drawn from the engine of the language that
// owns the calculation, so that two servers in one process draw apart.
class RandomCalc : public Calc {
public:
	explicit RandomCalc(std::mt19937& engine) : engine_(engine) {}
	void perform(CalcState* state) override;
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {0, 0}; }
	bool variesEachRun() const override { return true; }

private:
	std::mt19937& engine_;
};

class NumberCalc : public Calc {
public:
	explicit NumberCalc(double value) : value_(value) {}
	void perform(CalcState* state) override;
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {0, 0}; }

private:
	double value_;
};

class StringCalc : public Calc {
public:
	explicit StringCalc(std::string value) : value_(std::move(value)) {}
	void perform(CalcState* state) override;
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {0, 0}; }
	const std::string& value() const { return value_; }

private:
	std::string value_;
};
