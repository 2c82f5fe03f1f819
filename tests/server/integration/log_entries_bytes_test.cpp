// The Log Entries of a running wardex under a flood of long syslog datagrams
// on loopback: 12,000 of 4 KiB each, all logged as entries by the default
// rule, leave the heap in use within the entries' byte bound and a margin,
// and the newest entries in the map.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "base/schema/config_types.h"
#include "common/maps/log_entries.h"
#include "platform/courier/message_json.h"
#include "server/settings/settings_commands.h"
#include "tests/server/integration/monitoring_fixture.h"
#include "tests/support/loopback_datagram.h"
#include "tests/support/ports.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr int kDatagrams = 12000;
constexpr int kChunk = 25;  // datagrams sent before their last one is waited for
constexpr size_t kDatagramBytes = 4096;
const BusPeer::Path kLogEntryMap{103, 73};

class LogEntriesBytesTest : public MonitoringFixture {
protected:
	// What the heap may hold beyond the bound: the messages in flight, the log.
	static constexpr uint64_t kMargin = 8 * 1024 * 1024;

	void TearDown() override
	{
		if (sender >= 0)
			::close(sender);
		MonitoringFixture::TearDown();
	}
	// Datagram number n: its number first, padded to kDatagramBytes.
	static std::string datagram(int n)
	{
		std::string text = "datagram " + std::to_string(n) + " ";
		text.resize(kDatagramBytes, 'x');
		return text;
	}
	// Reads the watcher's notifications until an entry holding the text of
	// datagram n is added; its id, BADID when none came in time. The
	// datagram goes again while it is awaited: the kernel drops what the
	// listener's buffer cannot hold.
	uint32_t awaitEntry(BusPeer& watcher, int n)
	{
		const std::string wanted = "datagram " + std::to_string(n) + " ";
		for (int tries = 0; tries < 60; tries++) {
			for (std::optional<zt::message> m; (m = watcher.receive(500ms));) {
				for (const zt::message& item : m->get<std::vector<zt::message>>(zt::OBJ_ITEMS))
					if (item.get<std::string>(zt::OBJ_NAME).find(wanted) != std::string::npos)
						return item.get<uint32_t>(zt::OBJ_ID);
			}
			(void)sendToLoopback(sender, port, datagram(n));
		}
		return zt::BADID;
	}

	uint16_t port = reservedPort();
	int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
};

TEST_F(LogEntriesBytesTest, AFloodOfLongDatagramsKeepsTheNewestEntriesWithinTheBound)
{
	zt::message listen;
	listen.insert(key(TypeIndex::ServerConfiguration, "syslogPort"), uint32_t(port));
	ASSERT_EQ(set(kConfig, all(kConfig).at(0).get<uint32_t>(zt::OBJ_ID), listen).status, 0);
	std::unique_ptr<BusPeer> watcher = connectClient(zt::PERM_READ);
	ASSERT_TRUE(watcher);
	ASSERT_TRUE(watcher->call(kLogEntryMap, zt::CMD_SUBSCRIBE));
	const uint64_t before = counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE);
	ASSERT_GT(before, 0u);

	uint32_t newest = zt::BADID;
	for (int first = 0; first < kDatagrams; first += kChunk) {
		for (int n = first; n < first + kChunk; n++)
			(void)sendToLoopback(sender, port, datagram(n));
		newest = awaitEntry(*watcher, first + kChunk - 1);
		ASSERT_NE(newest, zt::BADID) << "datagram " << first + kChunk - 1 << " made no entry";
	}
	const uint64_t after = counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE);
	RecordProperty("heap_in_use_before", std::to_string(before));
	RecordProperty("heap_in_use_after", std::to_string(after));
	EXPECT_LE(after, before + kLogEntryBytes + kMargin) << "before " << before << ", after " << after;

	// The newest entry is there, and the oldest went.
	std::optional<zt::message> count = watcher->call(kLogEntryMap, zt::CMD_COUNT);
	ASSERT_TRUE(count);
	EXPECT_LT(count->get<uint32_t>(zt::OBJ_COUNT), kLogEntryBytes / kDatagramBytes);
	zt::message byId;
	byId.insert(zt::OBJ_ID, newest);
	std::optional<zt::message> entry = watcher->call(kLogEntryMap, zt::CMD_GETOBJ, byId);
	ASSERT_TRUE(entry && !zt::isError(*entry));
	EXPECT_NE(entry->get<std::string>(zt::OBJ_NAME).find(datagram(kDatagrams - 1).substr(0, 16)), std::string::npos);
}

}  // namespace
}  // namespace wardex::test
