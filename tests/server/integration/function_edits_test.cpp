// A user's edit of a function as the expressions that call it show it,
// through ztc against courierd, talmord and wardex: a map label refreshed
// every second, a function probe's problem text and a function data
// source's last value take the new definition at their next evaluation,
// whatever answer they kept from the old one, through callers at any depth,
// and a bracket drawn before its function existed evaluates once the
// function is added, for the label's device, though no bracket of the label
// parsed before.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/server/integration/monitoring_fixture.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

class FunctionEditsTest : public MonitoringFixture {
protected:
	uint32_t addFunction(const std::string& name, const std::string& code)
	{
		Function f;
		f.name = name;
		f.code = code;
		return added(kFunctions, f);
	}
	// A map whose device elements are labelled text, drawing the device.
	uint32_t labelled(uint32_t device, const std::string& text)
	{
		NetworkMap m;
		m.name = text;
		m.useDeviceLabel = true;
		m.deviceLabel = text;
		return drawDevice(device, added(kNetMaps, m));
	}
	// A service of a function probe on the device whose problem text is
	// what the expression gives (none of the values here is empty).
	uint32_t probing(uint32_t device, const std::string& expression)
	{
		Probe p;
		p.name = "shows " + expression;
		p.typeID = PROBE_FUNCTION;
		p.functionAvailable = "1";
		p.functionError = expression;
		p.functionValue = "0";
		return addService(device, added(kProbes, p), 1);
	}
	// A function data source of the expression for the device, evaluated
	// every second.
	uint32_t recording(uint32_t device, const std::string& expression)
	{
		DataSource s;
		s.name = "records " + expression;
		s.type = 2;
		s.functionCode = expression;
		s.functionDevice = device;
		s.functionInterval = 1;
		return added(kDataSources, s);
	}
	std::string lastValue(uint32_t source)
	{
		return get(kDataSources, source).get<std::string>(key(TypeIndex::DataSource, "lastValue"));
	}
	ZtcResult setFunction(uint32_t id, uint32_t field, const std::string& text)
	{
		zt::message fields;
		fields.insert(field, text);
		return set(kFunctions, id, fields);
	}
};

enum class Edit { CodeChanged, CodeChangedTwoCallersDeep, Removed, Renamed, AddedAfter, AddedAfterWithCaller };

// Each row's function f<i> (code given, none for the AddedAfter edits) and a
// function a<i> that calls it (or, for Renamed, the name it is renamed to,
// g<i>; for CodeChangedTwoCallersDeep, b<i>, which calls f<i>; none for
// AddedAfterWithCaller, whose edit adds it after f<i>). The label shows
// "[f<i>()]|[a<i>()]"; the probe and the data source evaluate "a<i>()". a<i>
// is named to come before the functions it calls, so that a caller takes the
// new definition of a callee whatever the order of names. An added f<i> gives
// the length of its device's name ("local": 5), so that a value worked out
// without the device shows.
struct Row {
	const char* what;
	Edit edit;
	const char* code;  // f<i>'s code before the edit ("" for none)
	const char* labelBefore;
	const char* labelAfter;
	const char* probeBefore;  // the problem text; the data source records its number
	const char* probeAfter;
};

TEST_F(FunctionEditsTest, CallersTakeEachEditAtTheirNextEvaluation)
{
	refreshLabelsEachSecond();
	ASSERT_FALSE(HasFatalFailure());
	const uint32_t device = addDevice("local", "127.0.0.1");
	ASSERT_NE(device, BADID);
	const Row rows[] = {
		{"code changed", Edit::CodeChanged, "1", "1|1", "2|2", "1", "2"},
		{"code changed two callers deep", Edit::CodeChangedTwoCallersDeep, "6", "6|6", "2|2", "6", "2"},
		{"removed", Edit::Removed, "3", "3|3", "parse failed|parse failed", "3", "parse failed"},
		{"renamed", Edit::Renamed, "4", "4|parse failed", "parse failed|4", "parse failed", "4"},
		{"added after the label", Edit::AddedAfter, "", "[f4()]|parse failed", "5|5", "parse failed", "5"},
		{"added after the label with its caller", Edit::AddedAfterWithCaller, "", "[f5()]|[a5()]", "5|5",
			"parse failed", "5"},
	};
	const std::string deviceNameLength = "string_size(device_property(\"Name\"))";
	struct Drawn {
		uint32_t function = BADID, element = BADID, service = BADID, source = BADID;
	};
	std::vector<Drawn> drawn;
	for (size_t i = 0; i < std::size(rows); ++i) {
		const Row& row = rows[i];
		const std::string n = std::to_string(i), f = "f" + n, a = "a" + n;
		Drawn d;
		if (row.edit != Edit::AddedAfter && row.edit != Edit::AddedAfterWithCaller)
			d.function = addFunction(f, row.code);
		std::string callee = f;
		if (row.edit == Edit::Renamed)
			callee = "g" + n;
		if (row.edit == Edit::CodeChangedTwoCallersDeep)
			addFunction(callee = "b" + n, f + "()");
		if (row.edit != Edit::AddedAfterWithCaller)
			addFunction(a, callee + "()");
		d.element = labelled(device, "[" + f + "()]|[" + a + "()]");
		d.service = probing(device, a + "()");
		d.source = recording(device, a + "()");
		drawn.push_back(d);
	}
	ASSERT_FALSE(HasFailure());

	// What a row shows as a client reads it, and what it should show.
	auto shown = [&](size_t i) {
		return std::string(rows[i].what) + ": label " + elementLabel(drawn[i].element) + ", probe " +
			problem(get(kServices, drawn[i].service)) + ", source " + lastValue(drawn[i].source);
	};
	auto wanted = [&](size_t i, bool after) {
		const Row& row = rows[i];
		const std::string probe = after ? row.probeAfter : row.probeBefore;
		return std::string(row.what) + ": label " + (after ? row.labelAfter : row.labelBefore) + ", probe " + probe +
			", source " + (probe == "parse failed" ? "0" : probe);
	};
	std::string seen;
	for (size_t i = 0; i < std::size(rows); ++i)
		ASSERT_TRUE(eventually([&] { return (seen = shown(i)) == wanted(i, false); }, 40s, 250ms)) << seen;

	// One edit after the other, each the last the server saw when its row
	// is read. The label is refreshed every second, the probe runs every
	// 5 s, the source every second: each shows the edit long before an
	// answer kept from the old definition would have run out.
	for (size_t i = 0; i < std::size(rows); ++i) {
		const std::string n = std::to_string(i);
		switch (rows[i].edit) {
		case Edit::CodeChanged:
		case Edit::CodeChangedTwoCallersDeep:
			EXPECT_EQ(setFunction(drawn[i].function, key(TypeIndex::Function, "code"), "2").status, 0);
			break;
		case Edit::Removed:
			EXPECT_EQ(command(kFunctions, drawn[i].function, 0xfe0006).status, 0);
			break;
		case Edit::Renamed:
			EXPECT_EQ(setFunction(drawn[i].function, zt::OBJ_NAME, "g" + n).status, 0);
			break;
		case Edit::AddedAfter:
			EXPECT_NE(addFunction("f" + n, deviceNameLength), BADID);
			break;
		case Edit::AddedAfterWithCaller:
			EXPECT_NE(addFunction("f" + n, deviceNameLength), BADID);
			EXPECT_NE(addFunction("a" + n, "f" + n + "()"), BADID);
			break;
		}
		EXPECT_TRUE(eventually([&] { return (seen = shown(i)) == wanted(i, true); }, 40s, 250ms)) << seen;
	}
}

}  // namespace
}  // namespace wardex::test
