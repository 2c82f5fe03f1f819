// A language with the built-in library over fake services, and helpers that
// parse or evaluate one text for a fixed device and link.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/courier/clock.h"
#include "server/calc/calc_language.h"

namespace calctest {

// Outstanding work that holds its answer until it comes, as a pending bus
// request does; counts the live ones.
class HeldAnswer : public RefObject {
public:
	HeldAnswer(CalcAnswer answer, int& live) : answer(std::move(answer)), live_(live) { ++live_; }
	~HeldAnswer() override { --live_; }
	CalcAnswer answer;

private:
	int& live_;
};

// Answers at once with values that show what was asked, and counts calls.
// With deferred set, service answers wait in `pending` until released; with
// neverAnswers, in the work each call returns, which nothing ever answers.
class FakeServices : public CalcServices {
public:
	uint32_t linkMasterInterface(const CalcContext&) override { return 7; }
	std::string deviceProperty(const CalcContext&, const std::string& name) override
	{
		if (name == "Name" || name == "Tal")
			return name == "Name" ? "r1" : "yes";
		return "[Device." + name + "]";
	}
	HeldCall ping(CalcContext&, const std::vector<CalcValue>& p, CalcAnswer answer) override
	{
		double size = p.size() > 1 ? p[1].toNumber() : 28;
		return reply(answer,
			CalcValue::ofArray(
				{CalcValue::ofNumber(3), CalcValue::ofNumber(size), CalcValue::ofNumber(64), CalcValue::ofText("")}));
	}
	HeldCall talCommand(CalcContext&, const std::vector<CalcValue>& p, CalcAnswer answer) override
	{
		return reply(answer, CalcValue::ofText("ran " + p[0].toText()));
	}
	// The next of `readings` when there are any, else the OID text.
	HeldCall oid(CalcContext&, const std::vector<CalcValue>& p, bool raw, SnmpAnswer answer) override
	{
		if (!readings.empty()) {
			double reading = readings.front();
			readings.erase(readings.begin());
			return snmpReply(answer, CalcValue::ofNumber(reading));
		}
		return snmpReply(answer, CalcValue::ofText((raw ? "raw " : "") + p[0].toText()));
	}
	// The next of `columns` when there are any, else 45 and 46.
	HeldCall oidColumn(CalcContext&, const std::vector<CalcValue>& p, bool raw, SnmpAnswer answer) override
	{
		std::vector<CalcValue> loads{CalcValue::ofNumber(45), CalcValue::ofNumber(46)};
		if (!columns.empty()) {
			loads.clear();
			for (double reading : columns.front())
				loads.push_back(CalcValue::ofNumber(reading));
			columns.erase(columns.begin());
		}
		if (raw)
			loads.insert(loads.begin(), CalcValue::ofText("raw " + p[0].toText()));
		return snmpReply(answer, CalcValue::ofArray(loads));
	}

	HeldCall snmpReply(SnmpAnswer& answer, CalcValue value)
	{
		if (snmpSilent)
			value = value.kind == CALC_ARRAY ? CalcValue::ofArray({}) : CalcValue::ofText("");
		bool failed = snmpFails || snmpSilent;
		return reply([answer, failed](CalcValue v) { answer(std::move(v), failed, 0); }, std::move(value));
	}
	HeldCall reply(CalcAnswer answer, CalcValue value)
	{
		++calls;
		if (neverAnswers)
			return new HeldAnswer(std::move(answer), heldAnswers);
		if (deferred)
			pending.push_back([answer, value] { answer(value); });
		else
			answer(value);
		return {};
	}
	void releaseAll()
	{
		auto waiting = std::move(pending);
		pending.clear();
		for (auto& answer : waiting)
			answer();
	}

	std::vector<double> readings;
	std::vector<std::vector<double>> columns;
	int calls = 0;
	bool deferred = false;
	bool snmpFails = false;  // SNMP answers come as failures
	// SNMP reads fail with empty values, as those a device lets time out.
	bool snmpSilent = false;
	bool neverAnswers = false;
	int heldAnswers = 0;  // live work of neverAnswers calls
	std::vector<std::function<void()>> pending;
};

class CalcFixture : public ::testing::Test {
protected:
	CalcFixture()
	{
		zt::setClock(&clock);
		::testing::internal::CaptureStdout();
		language.createBuiltins();
		::testing::internal::GetCapturedStdout();
	}

	// The first value of the text for the device and link; "error: <text>"
	// when it does not parse.
	std::string valueText(const std::string& text) { return value(text).toText(); }
	CalcValue value(const std::string& text)
	{
		ref<CompiledExpr> compiled = language.compile(device.get(), link.get(), text);
		if (!compiled->parsed->root)
			return CalcValue::ofText("error: " + compiled->parsed->error);
		return next(*compiled);
	}
	// The next delivered value of a compiled expression.
	static CalcValue next(CompiledExpr& compiled)
	{
		CalcValue delivered;
		ListenerHandle handle = compiled.evaluate([&](const CalcValue& v) { delivered = v; });
		return delivered;
	}

	// Past the time an answer is kept in its context (5 s), so the next
	// evaluation asks the service again.
	void afterAnswerTime() { clock.advance(5000); }

	// count devices, each an identity of its own.
	static std::vector<ref<RefObject>> newDevices(size_t count)
	{
		std::vector<ref<RefObject>> devices;
		for (size_t i = 0; i < count; ++i)
			devices.emplace_back(new RefObject);
		return devices;
	}
	// count contexts without device and link, over the fake services.
	std::vector<ref<CalcContext>> newContexts(size_t count)
	{
		std::vector<ref<CalcContext>> contexts;
		for (size_t i = 0; i < count; ++i)
			contexts.emplace_back(new CalcContext(nullptr, nullptr, &services));
		return contexts;
	}

	zt::ManualClock clock;
	FakeServices services;
	CalcLanguage language{&services};
	ref<RefObject> device{new RefObject};
	ref<RefObject> link{new RefObject};
};

}  // namespace calctest
