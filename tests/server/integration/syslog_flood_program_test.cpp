// The syslog listener of the running server as a hostile local user meets
// it, through ztc and raw UDP datagrams on loopback: rule patterns that no
// automaton matches are refused over the bus with the reason, patterns that
// are heavy for a backtracking matcher keep the server answering while long
// datagrams arrive, and a flood of logged datagrams leaves the program log
// within its bound and says how many lines it held back.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/schema/config_types.h"
#include "base/schema/rule_types.h"
#include "platform/courier/errors.h"
#include "platform/courier/message_json.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/support/addresses.h"
#include "tests/support/loopback_datagram.h"
#include "tests/support/ports.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kPassthrough = 1;

class SyslogFloodTest : public MonitoringFixture {
protected:
	void TearDown() override
	{
		if (sender >= 0)
			::close(sender);
		MonitoringFixture::TearDown();
	}

	// The server listens for syslog on a port of the test's own.
	void listen()
	{
		zt::message m;
		m.insert(key(TypeIndex::ServerConfiguration, "syslogPort"), uint32_t(port));
		ZtcResult r = set(kConfig, all(kConfig).at(0).get<uint32_t>(zt::OBJ_ID), m);
		ASSERT_EQ(r.status, 0) << r.out;
	}
	// count datagrams of text from 127.0.0.1, one socket.
	void send(const std::string& text, size_t count = 1)
	{
		for (size_t i = 0; i < count; i++)
			(void)sendToLoopback(sender, port, text);
	}
	// The fields of a rule that runs no notification and lets the message go on.
	zt::message patternRule(const std::string& pattern)
	{
		SyslogRule r;
		r.regexpSet = true;
		r.regexp = pattern;
		r.action = kPassthrough;
		zt::message fields;
		r.save(fields, MASK_CLIENT);
		fields.insert(zt::OBJ_NEXT_ID, all(kSyslogRules).at(0).get<uint32_t>(zt::OBJ_ID));
		return fields;
	}
	ZtcResult addRule(const std::string& pattern)
	{
		return ztc({kSyslogRules, "--cmd", kAddCommand, zt::toJson(patternRule(pattern))});
	}

	uint16_t port = reservedPort();
	int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
};

// A back-reference makes the C library backtrack for minutes on the
// server's only thread; a repetition past the bound would silently never
// match. Both are refused where the administrator sees it, and a refused set
// leaves the rule as it was.
TEST_F(SyslogFloodTest, APatternThatDoesNotCompileIsRefusedWithTheReason)
{
	const struct {
		const char* pattern;
		const char* reason;
	} cases[] = {
		{"^(a|aa)+\\1$", "back-reference \\1 not allowed"},
		{"(x+x+)+\\2", "back-reference \\2 not allowed"},
		{"\\w+ failed", "unknown escape \\w"},
		{"a{1,30000}", "repetition bound above 255"},
	};
	size_t rules = all(kSyslogRules).size();
	uint32_t logRule = all(kSyslogRules).at(0).get<uint32_t>(zt::OBJ_ID);
	const uint32_t regexpKey = key(TypeIndex::SyslogRule, "regexp");
	const uint32_t regexpSetKey = key(TypeIndex::SyslogRule, "regexpSet");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.pattern);
		// The reason alone, as the administrator reads it: no map or log prefix.
		ZtcResult added = addRule(c.pattern);
		EXPECT_EQ(added.status, 1) << added.out;
		EXPECT_EQ(zt::getErrorText(added.reply), "regexp: " + std::string(c.reason)) << added.out;

		zt::message change;
		change.insert(regexpKey, std::string(c.pattern));
		change.insert(regexpSetKey, true);
		ZtcResult changed = set(kSyslogRules, logRule, change);
		EXPECT_EQ(changed.status, 1) << changed.out;
		EXPECT_EQ(zt::getErrorText(changed.reply), "regexp: " + std::string(c.reason)) << changed.out;
	}
	EXPECT_EQ(all(kSyslogRules).size(), rules);
	zt::message kept = get(kSyslogRules, logRule);
	EXPECT_EQ(kept.get<std::string>(regexpKey), "");
	EXPECT_FALSE(kept.get<bool>(regexpSetKey));
}

// Patterns that make a backtracking matcher try every way to split the text,
// against datagrams of the largest size that almost match them. The flood
// goes on until the requests to the server are answered, and only then
// sends its last datagram: the requests must be answered while it lasts,
// before that datagram is handled. A matcher that kept the server's loop
// would leave them unanswered while the flood goes on.
TEST_F(SyslogFloodTest, HeavyPatternsOnLongDatagramsLeaveOtherRequestsAnswered)
{
	listen();
	uint32_t logRule = all(kSyslogRules).at(0).get<uint32_t>(zt::OBJ_ID);
	const char* heavy[] = {"(x+x+)+y", "(a|aa)*(a|aa)*(a|aa)*c", "(.*a){12}z", "([a-z]+[0-9]*)+!$"};
	for (const char* pattern : heavy) {
		ZtcResult r = addRule(pattern);
		ASSERT_EQ(r.status, 0) << pattern << ": " << r.out;
	}
	// The rule that logs takes only the last datagram: its line says when that is handled.
	const std::string last = "the flood ends here";
	zt::message onlyLast;
	onlyLast.insert(key(TypeIndex::SyslogRule, "regexp"), last);
	onlyLast.insert(key(TypeIndex::SyslogRule, "regexpSet"), true);
	ASSERT_EQ(set(kSyslogRules, logRule, onlyLast).status, 0);
	auto lastHandled = [&] { return wardex->log().find("127.0.0.1: " + last) != std::string::npos; };
	std::unique_ptr<BusPeer> client = connectClient();
	ASSERT_TRUE(client);

	std::atomic<bool> answered{false};
	std::atomic<int> rounds{0};
	std::thread flood([&] {
		const std::string xs(4096, 'x'), as(4096, 'a');
		// Bounded, should the requests never be answered.
		for (int i = 0; i < 20000 && (!answered || i < 100); i++) {
			send(i % 2 ? xs : as, 5);
			rounds = i + 1;
			std::this_thread::sleep_for(5ms);
		}
		send(last);
	});
	eventually([&] { return rounds > 0; }, 10s, 1ms);
	size_t replies = 0;
	for (int i = 0; i < 30; i++) {
		if (!client->call({103, 100}, 0xfe000d, {}, 30s))
			break;
		replies++;
	}
	bool handledBefore = lastHandled();
	answered = true;
	flood.join();
	EXPECT_EQ(replies, 30u) << wardex->report();
	EXPECT_FALSE(handledBefore);
	// The kernel drops what the listener's buffer cannot hold: the last
	// datagram goes again until the flood has drained.
	EXPECT_TRUE(eventually(
		[&] {
			send(last);
			return lastHandled();
		},
		60s, 200ms))
		<< "the flood's last datagram is handled" << wardex->report();
}

// The server with a small bound on its log file.
class SyslogLogFloodTest : public SyslogFloodTest {
protected:
	static constexpr uint64_t kLogBound = 256 * 1024;

	Process* startWardex() override
	{
		::setenv("WARDEX_LOG_MAX_BYTES", std::to_string(kLogBound).c_str(), 1);
		Process* started = SyslogFloodTest::startWardex();
		::unsetenv("WARDEX_LOG_MAX_BYTES");
		return started;
	}
	static uint64_t sizeOf(const std::string& path)
	{
		std::error_code ec;
		uint64_t size = std::filesystem::file_size(path, ec);
		return ec ? 0 : size;
	}
	// The count in the first "N syslog lines held back" line of the log; 0 for none.
	uint64_t heldBackCount()
	{
		const std::string log = wardex->log();
		size_t at = log.find(" syslog lines held back from this log in the last 5 s");
		if (at == std::string::npos)
			return 0;
		size_t from = log.rfind(' ', at - 1) + 1;
		return std::strtoull(log.substr(from, at - from).c_str(), nullptr, 10);
	}
};

// A sender chooses every byte of its message: a line break in it must not
// start a line of the log that reads as the server's own.
// A received message holds any bytes: a line break, bytes that are no
// UTF-8, or a character that a reader takes for a line end must not start a
// line of their own in wardex's log, nor reach it raw.
TEST_F(SyslogFloodTest, LineBreaksAndStrayBytesInAMessageStayWrittenOutOnItsLogLine)
{
	struct Case {
		std::string message;
		std::string written;
	};
	const Case cases[] = {
		{"first\n2026-12-15T00:00:00.000Z INFO  forged", "first\\n2026-12-15T00:00:00.000Z INFO  forged"},
		{"bad \xff\xfe utf-8 \xe2\x82", "bad \\xff\\xfe utf-8 \\xe2\\x82"},
		{"ls\xe2\x80\xa8ps\xe2\x80\xa9nel\xc2\x85"
		 "end",
			"ls\\u2028ps\\u2029nel\\u0085end"},
		{"r\xc3\xa9seau ok", "r\xc3\xa9seau ok"},
		// A backslash the sender wrote is doubled, so that an escaped line
		// break and the two characters backslash and n read apart.
		{"typed \\n and \\x41 and \\", "typed \\\\n and \\\\x41 and \\\\"},
	};
	listen();
	for (const Case& c : cases) {
		send(c.message);
		const std::string line = "syslog: 127.0.0.1: " + c.written + "\n";
		EXPECT_TRUE(eventually([&] { return wardex->log().find(line) != std::string::npos; }, 10s, 50ms))
			<< c.written << "\n"
			<< wardex->report();
	}
	std::string log = wardex->log();
	EXPECT_EQ(log.find("\n2026-12-15T00:00:00.000Z INFO  forged"), std::string::npos);
	for (const char* raw : {"\xff", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xc2\x85"})
		EXPECT_EQ(log.find(raw), std::string::npos) << "raw bytes in the log";
	// The event's entry keeps the text as it came.
	bool stored = false;
	for (const zt::message& entry : all(kLogEntries))
		stored = stored || entry.get<std::string>(zt::OBJ_NAME) == "syslog: 127.0.0.1: typed \\n and \\x41 and \\";
	EXPECT_TRUE(stored);
}

// Every datagram the default rule accepts is an events-log line: a flood of
// 4 KB datagrams from one socket would write them all into the program log.
TEST_F(SyslogLogFloodTest, AFloodOfLoggedDatagramsLeavesTheLogWithinItsBound)
{
	listen();
	send("before the flood");
	ASSERT_TRUE(eventually(
		[&] { return wardex->log().find("syslog: 127.0.0.1: before the flood") != std::string::npos; }, 10s, 50ms))
		<< wardex->report();
	const std::string datagram(4096, 'f');
	for (int i = 0; i < 200; i++) {
		send(datagram, 10);
		std::this_thread::sleep_for(2ms);
	}
	ASSERT_TRUE(eventually([&] { return heldBackCount() > 0; }, 20s, 100ms)) << wardex->report();
	// Bounded by the lines let through, whatever the number held back.
	EXPECT_GT(heldBackCount(), 100u);
	const uint64_t line = 4096 + 64;
	EXPECT_LT(sizeOf(wardex->logPath()), kLogBound + line);
	EXPECT_LT(sizeOf(wardex->logPath() + ".1"), kLogBound + line);
	EXPECT_TRUE(wardex->running());
}

}  // namespace
}  // namespace wardex::test
