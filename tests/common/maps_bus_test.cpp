// The server's maps on the bus, driven with ztc as a script would: reads,
// paged reads, changes and their refusals, notifications to a listener and
// the undo records clients' changes leave in History Actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>

#include "platform/courier/errors.h"
#include "platform/courier/message_json.h"
#include "tests/bus/ztc_run.h"
#include "tests/support/hex.h"
#include "tests/support/support.h"
#include "tests/support/waiting.h"

namespace {

using wardex::test::eventually;
using wardex::test::hexNumber;
using wardex::test::runZtc;
using wardex::test::ZtcResult;
using zt::message;

// Maps addressed here and the process's diagnostic handler.
const std::string kRoot = "103,1";
// The number before the comma is the one the server process connects under, and the number after
// it picks the handler there: a map, or the diagnostic handler.
const std::string kHistory = "103,2";
const std::string kVersions = "103,6";
const std::string kDeviceTypes = "103,14";
const std::string kDeviceGroups = "103,49";
const std::string kPanels = "103,59";
const std::string kLog = "103,73";
const std::string kDiagnostics = "103,900";
// false: the change records no undo step.
constexpr uint32_t UNDO_RECORD_KEY_ID = 0x1003ea;

// Request text: fields given as (key, typed value) pairs.
std::string fields(std::initializer_list<std::pair<uint32_t, std::string>> values)
{
	// An empty list gives "{}". Values must already be typed JSON, as made by u32(), str() or
	// boolean(); only the keys are quoted here.
	std::string text = "{";
	for (const auto& [key, value] : values) {
		// A text longer than the opening brace already holds a pair, so a comma goes between pairs
		// and never before the first.
		if (text.size() > 1)
			text += ", ";
		text += "\"" + hexNumber(key) + "\": " + value;
	}
	return text + "}";
}
std::string u32(uint32_t v) { return "{\"u32\": " + std::to_string(v) + "}"; }
// The text is pasted in without escaping, so pass only names free of quotes, backslashes and
// control characters.
std::string str(const std::string& v) { return "{\"str\": \"" + v + "\"}"; }
std::string boolean(bool v) { return std::string("{\"bool\": ") + (v ? "true" : "false") + "}"; }

// The notifications a listener printed, one message per line.
std::vector<message> printed(const std::string& log)
{
	std::vector<message> out;
	std::istringstream lines(log);
	for (std::string line; std::getline(lines, line);) {
		message m;
		// Lines that don't parse as a message are skipped, so other output in the log does no
		// harm. Callers poll this function and parse the whole log again each time, so a line
		// caught half written is picked up by a later call.
		if (zt::fromJson(line, m, nullptr))
			out.push_back(m);
	}
	return out;
}

// Each test gets its own server process, which keeps its rows in memory. Counts and ids therefore
// never carry over between tests, and the tests can expect exact numbers.
class MapsBusTest : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		// The base set-up has to run first: the server exits with 1 if it cannot connect to the
		// bus.
		BusFixture::SetUp();
		server = startProgram(MAPS_BUS_BIN, {}, 103);
		// A fatal failure in SetUp makes gtest skip the test body, so tests can use the server
		// without checking the pointer.
		ASSERT_NE(server, nullptr);
	}

	// Runs one ztc process per request. The options in extra go before the request text, which
	// comes last and is left out altogether when empty. A refusal is not a test failure here:
	// callers check status and reply themselves.
	ZtcResult call(const std::string& path, uint32_t command, const std::string& request = "",
		std::vector<std::string> extra = {})
	{
		std::vector<std::string> args = {"call", path, "--cmd", hexNumber(command)};
		args.insert(args.end(), extra.begin(), extra.end());
		if (!request.empty())
			args.push_back(request);
		return runZtc(args);
	}

	// The text in more is appended straight after the name, so it must start with a comma, as in
	// ", \"key\": value". Failures are reported with EXPECT because gtest's ASSERT macros cannot
	// be used in a function that returns a value; a reply without an id gives BADID.
	uint32_t add(const std::string& path, const std::string& name, const std::string& more = "")
	{
		std::string request = "{\"" + hexNumber(zt::OBJ_NAME) + "\": " + str(name) + more + "}";
		auto r = call(path, zt::CMD_ADDOBJ, request);
		EXPECT_EQ(r.status, 0) << r.out;
		return r.reply.get<uint32_t>(zt::OBJ_ID, zt::BADID);
	}

	uint32_t count(const std::string& path)
	{
		auto r = call(path, zt::CMD_COUNT);
		EXPECT_EQ(r.status, 0) << r.out;
		// The fallback is far above any count expected here, so a reply without a count cannot
		// pass for an empty map.
		return r.reply.get<uint32_t>(zt::OBJ_COUNT, 0xffffffff);
	}

	// The objects of a map, read page by page with count (at most maxPages pages).
	std::vector<message> readAll(const std::string& path, uint32_t pageCount, size_t* pages = nullptr,
		size_t maxPages = 10000)
	{
		std::vector<message> all;
		// BADID stands for "no page read yet", which sends the first request without OBJ_CONTINUE.
		// Later requests pass back the id from the previous reply.
		uint32_t next = zt::BADID;
		size_t n = 0;
		for (;;) {
			std::string request = next == zt::BADID
				? fields({{zt::OBJ_LIMIT, u32(pageCount)}})
				: fields({{zt::OBJ_LIMIT, u32(pageCount)}, {zt::OBJ_CONTINUE, u32(next)}});
			auto r = call(path, zt::CMD_GETALL, request);
			EXPECT_EQ(r.status, 0) << r.out;
			auto items = r.reply.get<std::vector<message>>(zt::OBJ_ITEMS);
			all.insert(all.end(), items.begin(), items.end());
			n++;
			// A reply without OBJ_CONTINUE is the last page. A failed call also ends the loop, and
			// maxPages bounds it if the server kept sending a continuation.
			if (r.status != 0 || !r.reply.has(zt::OBJ_CONTINUE) || n >= maxPages)
				break;
			next = r.reply.get<uint32_t>(zt::OBJ_CONTINUE);
		}
		if (pages)
			*pages = n;
		return all;
	}

	uint32_t listenersOf(uint32_t map)
	{
		// Sends DIAG_CMD_LISTENERS to the diagnostic handler. The fallback 999 matches neither 0
		// nor 1, so a failed call keeps an eventually() wait going instead of satisfying it.
		return call(kDiagnostics, 1, fields({{zt::OBJ_ID, u32(map)}})).reply.get<uint32_t>(1, 999);
	}

	wardex::test::Process* server = nullptr;
};

// Keeps the order of the reply, which the paging and move tests depend on.
std::vector<uint32_t> idsOf(const std::vector<message>& items)
{
	std::vector<uint32_t> ids;
	for (const message& item : items)
		ids.push_back(item.get<uint32_t>(zt::OBJ_ID));
	return ids;
}

TEST_F(MapsBusTest, GetSetAddRemoveAndCount)
{
	uint32_t a = add(kDeviceGroups, "servers");
	uint32_t b = add(kDeviceGroups, "printers");
	EXPECT_GE(a, 10000u);
	EXPECT_NE(a, b);
	EXPECT_EQ(count(kDeviceGroups), 2u);

	auto got = call(kDeviceGroups, zt::CMD_GETOBJ, fields({{zt::OBJ_ID, u32(b)}}));
	EXPECT_EQ(got.status, 0) << got.out;
	EXPECT_EQ(got.reply.get<std::string>(zt::OBJ_NAME), "printers");

	auto set = call(kDeviceGroups, zt::CMD_SETOBJ, fields({{zt::OBJ_ID, u32(b)}, {zt::OBJ_NAME, str("plotters")}}));
	EXPECT_EQ(set.status, 0) << set.out;
	got = call(kDeviceGroups, zt::CMD_GETOBJ, fields({{zt::OBJ_ID, u32(b)}}));
	EXPECT_EQ(got.reply.get<std::string>(zt::OBJ_NAME), "plotters");

	auto removed = call(kDeviceGroups, zt::CMD_REMOVEOBJ, fields({{zt::OBJ_ID, u32(a)}}));
	EXPECT_EQ(removed.status, 0) << removed.out;
	EXPECT_EQ(count(kDeviceGroups), 1u);
	auto gone = call(kDeviceGroups, zt::CMD_GETOBJ, fields({{zt::OBJ_ID, u32(a)}}));
	// ztc exits with 1 when the server answers with an error, and the error code is still readable
	// from the reply.
	EXPECT_EQ(gone.status, 1);
	EXPECT_EQ(zt::getError(gone.reply), zt::ERR_NOT_FOUND);

	// The root lists the 47 maps.
	EXPECT_EQ(count(kRoot), 47u);
	// In the root map an object's id is the number of the map it describes, so id 73 is the map
	// addressed by kLog.
	auto first = call(kRoot, zt::CMD_GETOBJ, fields({{zt::OBJ_ID, u32(73)}}));
	EXPECT_EQ(first.reply.get<std::string>(zt::OBJ_NAME), "Log");
}

TEST_F(MapsBusTest, PagedReadsWithCountsZeroOneThreeAndFiveThousand)
{
	// The log is filled through the diagnostic handler because the map refuses CMD_ADDOBJ from
	// clients.
	auto filled = call(kDiagnostics, 2, fields({{1, u32(5000)}}));
	ASSERT_EQ(filled.status, 0) << filled.out;
	ASSERT_EQ(count(kLog), 5000u);

	struct Case {
		uint32_t count;
		size_t firstPage;  // items in the first page; 0: as many as fit in 16384 bytes
	};
	// Limits 1 and 3 are reached before the byte limit. With 0 and 5000 the byte limit decides, so
	// both should give pages of the same size.
	const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {5000, 0}};
	size_t bytesPage = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.count);
		auto r = call(kLog, zt::CMD_GETALL, fields({{zt::OBJ_LIMIT, u32(c.count)}}));
		ASSERT_EQ(r.status, 0) << r.out;
		auto items = r.reply.get<std::vector<message>>(zt::OBJ_ITEMS);
		ASSERT_FALSE(items.empty());
		// Even the largest page holds fewer than the 5000 entries, so every case must offer a
		// continuation.
		ASSERT_TRUE(r.reply.has(zt::OBJ_CONTINUE));
		if (c.firstPage) {
			EXPECT_EQ(items.size(), c.firstPage);
		} else {
			size_t bytes = 0;
			for (const message& item : items)
				bytes += item.flatSize();
			EXPECT_LE(bytes, 16384u);
			EXPECT_LT(items.size(), 1000u) << "the byte limit comes first with these entries";
			// bytesPage is still 0 at the first byte-limited case (count 0), which only stores its
			// size. The case with count 5000 is then compared with it.
			if (bytesPage) {
				EXPECT_EQ(items.size(), bytesPage) << "no count and a count above 1000 read the same page";
			}
			bytesPage = items.size();
		}
		EXPECT_GT(r.reply.get<uint32_t>(zt::OBJ_CONTINUE), idsOf(items).back())
			<< "the next page starts at the first id not sent";
	}

	// Walking every page: each entry once, in id order.
	size_t pages = 0;
	auto all = readAll(kLog, 5000, &pages);
	std::vector<uint32_t> ids = idsOf(all);
	EXPECT_EQ(ids.size(), 5000u);
	EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
	// The set drops duplicates, so 5000 distinct ids among 5000 items means no entry was sent
	// twice across page borders.
	EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), 5000u);
	EXPECT_GT(pages, 1u);
	// Small pages continue where the last one ended.
	EXPECT_EQ(idsOf(readAll(kLog, 3, nullptr, 4)), std::vector<uint32_t>(ids.begin(), ids.begin() + 12));
}

TEST_F(MapsBusTest, MoveReordersAnOrderedMap)
{
	uint32_t a = add(kDeviceTypes, "type a");
	uint32_t b = add(kDeviceTypes, "type b");
	uint32_t c = add(kDeviceTypes, "type c");
	// Reads the map afresh on each call and keeps only the three ids added here, so any other
	// objects in the map don't affect the comparison.
	auto order = [&] {
		std::vector<uint32_t> mine;
		for (uint32_t id : idsOf(readAll(kDeviceTypes, 0)))
			if (id == a || id == b || id == c)
				mine.push_back(id);
		return mine;
	};
	ASSERT_EQ(order(), (std::vector<uint32_t>{a, b, c}));

	// OBJ_NEXT_ID names the object that should follow the moved one: c placed before a turns a, b,
	// c into c, a, b.
	auto moved = call(kDeviceTypes, zt::CMD_MOVEOBJ, fields({{zt::OBJ_ID, u32(c)}, {zt::OBJ_NEXT_ID, u32(a)}}));
	EXPECT_EQ(moved.status, 0) << moved.out;
	EXPECT_EQ(order(), (std::vector<uint32_t>{c, a, b}));
	// BADID as the next id means no object follows, so c goes to the end and c, a, b becomes a, b,
	// c again.
	moved = call(kDeviceTypes, zt::CMD_MOVEOBJ, fields({{zt::OBJ_ID, u32(c)}, {zt::OBJ_NEXT_ID, u32(zt::BADID)}}));
	EXPECT_EQ(moved.status, 0) << moved.out;
	EXPECT_EQ(order(), (std::vector<uint32_t>{a, b, c}));
	auto got = call(kDeviceTypes, zt::CMD_GETOBJ, fields({{zt::OBJ_ID, u32(a)}}));
	EXPECT_EQ(got.reply.get<uint32_t>(zt::OBJ_NEXT_ID), b) << "an ordered map names the next object";

	// An unordered map refuses every move.
	uint32_t group = add(kDeviceGroups, "g");
	auto refused = call(kDeviceGroups, zt::CMD_MOVEOBJ,
		fields({{zt::OBJ_ID, u32(group)}, {zt::OBJ_NEXT_ID, u32(zt::BADID)}}));
	EXPECT_EQ(refused.status, 1);
	EXPECT_EQ(zt::getError(refused.reply), zt::ERR_FAILED);
	EXPECT_NE(zt::getErrorText(refused.reply).find("cannot move in unordered list"), std::string::npos);
}

TEST_F(MapsBusTest, RefusalsLeaveTheMapsUnchanged)
{
	uint32_t group = add(kDeviceGroups, "kept");
	add(kPanels, "main");
	// The counts are taken after the set-up additions and compared after all refusals, so the test
	// needs no fixed number of versions or panels.
	uint32_t versions = count(kVersions);
	uint32_t panels = count(kPanels);

	struct Case {
		std::string path;
		uint32_t command;
		std::string request;
		std::vector<std::string> extra;
		uint32_t error;
		std::string text;  // part of the error text, "" for any
	};
	// Each row must be refused. Command 77 appears twice to show the order of checks: without an
	// id the missing id is reported, and with a valid id the unknown command is. The row with
	// "--bits" repeats a rename that is otherwise accepted, so its refusal comes from that option.
	const Case cases[] = {
		{kDeviceGroups, zt::CMD_GETOBJ, fields({{zt::OBJ_ID, u32(4242)}}), {}, zt::ERR_NOT_FOUND, ""},
		{kDeviceGroups, zt::CMD_SETOBJ, fields({{zt::OBJ_ID, u32(4242)}, {zt::OBJ_NAME, str("x")}}), {},
			zt::ERR_NOT_FOUND, ""},
		{kDeviceGroups, 77, "", {}, zt::ERR_MISSING_ID, ""},
		{kDeviceGroups, 77, fields({{zt::OBJ_ID, u32(group)}}), {}, zt::ERR_FAILED, "cmd:77 not implemented"},
		{kDeviceGroups, zt::CMD_SETOBJ, fields({{zt::OBJ_ID, u32(group)}, {zt::OBJ_NAME, str("x")}}), {"--bits", "64"},
			zt::ERR_NOT_PERMITTED, ""},
		{kDeviceGroups, zt::CMD_ADDOBJ, fields({{zt::OBJ_NAME, str("x")}, {zt::OBJ_ID, u32(group)}}), {},
			zt::ERR_FAILED, "id already in use"},
		{kVersions, zt::CMD_ADDOBJ, fields({{zt::OBJ_NAME, str("9.9")}}), {}, zt::ERR_FAILED, "not implemented"},
		{kPanels, zt::CMD_ADDOBJ, fields({{zt::OBJ_NAME, str("main")}}), {}, zt::ERR_FAILED,
			"already have object with such name"},
		{kLog, zt::CMD_ADDOBJ, fields({{zt::OBJ_NAME, str("forged")}}), {}, zt::ERR_FAILED, "not implemented"},
		{"103,12", zt::CMD_GETOBJ, fields({{zt::OBJ_ID, u32(1)}}), {}, zt::ERR_NO_HANDLER, "no handler"},
	};
	for (const Case& c : cases) {
		auto r = call(c.path, c.command, c.request, c.extra);
		SCOPED_TRACE(c.path + " cmd " + hexNumber(c.command) + " " + c.request);
		EXPECT_EQ(r.status, 1) << r.out;
		EXPECT_EQ(zt::getError(r.reply), c.error) << r.out;
		// Searching for an empty string finds it at position 0, so rows with no text accept any
		// error text.
		EXPECT_NE(zt::getErrorText(r.reply).find(c.text), std::string::npos) << r.out;
	}
	EXPECT_EQ(count(kDeviceGroups), 1u);
	auto got = call(kDeviceGroups, zt::CMD_GETOBJ, fields({{zt::OBJ_ID, u32(group)}}));
	EXPECT_EQ(got.reply.get<std::string>(zt::OBJ_NAME), "kept");
	EXPECT_EQ(count(kVersions), versions);
	EXPECT_EQ(count(kPanels), panels);
	EXPECT_EQ(count(kLog), 0u);
	// Removing what is not there is no error.
	EXPECT_EQ(call(kDeviceGroups, zt::CMD_REMOVEOBJ, fields({{zt::OBJ_ID, u32(4242)}})).status, 0);
}

TEST_F(MapsBusTest, ListenerGetsChangesMergedInBatches)
{
	wardex::test::Process listener(ZTC_BIN, {"listen", kLog, "--timeout", "30"}, root().path());
	// ztc subscribes in its own process, so the test waits until the server counts the listener.
	// Entries logged earlier could be missed.
	ASSERT_TRUE(eventually([&] { return listenersOf(73) == 1; })) << listener.takeReport();

	// Five entries made in one go reach the listener as one notification.
	ASSERT_EQ(call(kDiagnostics, 2, fields({{1, u32(5)}})).status, 0);
	ASSERT_TRUE(eventually([&] { return !printed(listener.log()).empty(); })) << listener.takeReport();
	auto notices = printed(listener.log());
	// Waiting for the first output and then finding exactly one notification with all five items
	// shows that the changes were merged.
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_EQ(notices[0].get<uint32_t>(zt::SYS_COMMAND), zt::CMD_NOTIFY);
	auto items = notices[0].get<std::vector<message>>(zt::OBJ_ITEMS);
	ASSERT_EQ(items.size(), 5u);
	EXPECT_EQ(items[0].get<std::string>(zt::OBJ_NAME), "entry 0");
	EXPECT_EQ(items[4].get<std::string>(zt::OBJ_NAME), "entry 4");

	// A thousand at once are cut into several notifications of about 16384
	// bytes of items (the item that passes the limit opens the next one and
	// is not counted there), every entry in one of them.
	ASSERT_EQ(call(kDiagnostics, 2, fields({{1, u32(1000)}})).status, 0);
	std::set<uint32_t> seen;
	ASSERT_TRUE(eventually([&] {
		// Every poll parses the whole log again, so the set is rebuilt from nothing. The target of
		// 1005 is the 5 earlier entries plus these 1000.
		seen.clear();
		for (const message& n : printed(listener.log()))
			for (const message& item : n.get<std::vector<message>>(zt::OBJ_ITEMS))
				seen.insert(item.get<uint32_t>(zt::OBJ_ID));
		return seen.size() == 1005;
	})) << seen.size();
	notices = printed(listener.log());
	EXPECT_GT(notices.size(), 2u);
	// Starts at 1 because notification 0 is the batch of five checked above.
	for (size_t i = 1; i < notices.size(); i++) {
		auto batch = notices[i].get<std::vector<message>>(zt::OBJ_ITEMS);
		size_t bytes = 0;
		// Starts at 1 to leave out the item that opened the batch, which the limit doesn't count.
		for (size_t k = 1; k < batch.size(); k++)
			bytes += batch[k].flatSize();
		EXPECT_LE(bytes, 16384u);
	}
}

TEST_F(MapsBusTest, ClientChangeReachesTheListener)
{
	wardex::test::Process listener(ZTC_BIN, {"listen", kDeviceGroups, "--timeout", "30"}, root().path());
	ASSERT_TRUE(eventually([&] { return listenersOf(49) == 1; })) << listener.takeReport();
	uint32_t id = add(kDeviceGroups, "watched");
	ASSERT_TRUE(eventually([&] { return !printed(listener.log()).empty(); })) << listener.takeReport();
	auto items = printed(listener.log())[0].get<std::vector<message>>(zt::OBJ_ITEMS);
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].get<uint32_t>(zt::OBJ_ID), id);
	EXPECT_EQ(items[0].get<std::string>(zt::OBJ_NAME), "watched");

	// The listener going away ends its subscription.
	listener.stop();
	// Waits because the server learns of the listener's exit some time after the process has
	// stopped.
	EXPECT_TRUE(eventually([&] { return listenersOf(49) == 0; }));
}

TEST_F(MapsBusTest, HistoryActionsShowTheUndoRecordsOfClientChanges)
{
	uint32_t id = add(kDeviceGroups, "servers");
	ASSERT_EQ(call(kDeviceGroups, zt::CMD_SETOBJ, fields({{zt::OBJ_ID, u32(id)}, {zt::OBJ_NAME, str("hosts")}})).status,
		0);
	ASSERT_EQ(call(kDeviceGroups, zt::CMD_REMOVEOBJ, fields({{zt::OBJ_ID, u32(id)}})).status, 0);

	auto names = [&] {
		std::vector<std::string> out;
		for (const message& item : readAll(kHistory, 0))
			out.push_back(item.get<std::string>(zt::OBJ_NAME));
		return out;
	};
	// One object is added, renamed and removed, and each step leaves its own record, in the order
	// the changes were made.
	EXPECT_EQ(names(),
		(std::vector<std::string>{"Device Group added", "Device Group changed", "Device Group removed"}));

	// Changes that ask not to be recorded leave no record.
	uint32_t quiet = add(kDeviceGroups, "quiet", ", \"" + hexNumber(UNDO_RECORD_KEY_ID) + "\": " + boolean(false));
	ASSERT_NE(quiet, zt::BADID);
	auto set = call(kDeviceGroups, zt::CMD_SETOBJ,
		fields({{zt::OBJ_ID, u32(quiet)}, {zt::OBJ_NAME, str("still quiet")}, {UNDO_RECORD_KEY_ID, boolean(false)}}));
	EXPECT_EQ(set.status, 0) << set.out;
	// Still the three records from above: neither the quiet addition nor the quiet rename added
	// one.
	EXPECT_EQ(names().size(), 3u);

	// History Actions is the server's: clients cannot add to it.
	auto forged = call(kHistory, zt::CMD_ADDOBJ, fields({{zt::OBJ_NAME, str("forged")}}));
	EXPECT_EQ(forged.status, 1);
	EXPECT_EQ(names().size(), 3u);
}

TEST_F(MapsBusTest, StopsCleanlyOnSigterm)
{
	// Gives the server a stored object and log entries, so that the shutdown has contents to tear
	// down.
	add(kDeviceGroups, "servers");
	call(kDiagnostics, 2, fields({{1, u32(10)}}));
	// Exit status 0 means the server's main() ran to its end: the signal handler left the looper,
	// the step loop ended and the catalogue was torn down.
	EXPECT_EQ(server->stop(), 0) << server->takeReport();
}

}  // namespace
