// The IP service's MAC table [20, 8] and interfaces [20, 0] end to end:
// talmord reads an ARP table file the test writes, answers get-all through
// ztc and tells a subscriber what changed when the file changes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <optional>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "tests/bus/ztc_run.h"
#include "tests/support/addresses.h"
#include "tests/support/support.h"

namespace {

using namespace wardex::test;
using zt::message;

// Runs talmord on a table file the test owns and compares what it tells over the bus with what the
// file holds. SetUp writes the file and starts the process; a test then asks through runZtc, or
// subscribes with a client and rewrites the file to cause notifications. Keys are spelled as
// numbers here, so a renumbered key on the service's side shows up as a failure.
constexpr uint32_t kAddress = 1, kMac = 2, kInterface = 3, kInvalid = 0xfe0008;
constexpr const char* kHeading = "IP address       HW type     Flags       HW address            Mask     Device\n";

// Type 0x1 and device lo are fixed, so the entry names an interface whose index the test can look
// up.
std::string arpLine(const char* address, const char* flags, const char* mac)
{
	return std::string(address) + "     0x1         " + flags + "         " + mac + "     *        lo\n";
}

// Built from a byte range, so zero bytes stay in the string instead of ending it.
std::string raw(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

class MacTableTest : public BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		// One complete entry and one with flags 0x0 and no MAC, written before talmord starts so
		// that both are there to be read.
		writeTable(arpLine("127.0.0.2", "0x2", "02:00:00:00:00:02") + arpLine("127.0.0.3", "0x0", "00:00:00:00:00:00"));
		talmord = startProgram(TALMORD_BIN, {"--arp", root()("/arp")}, 20);
		// A fatal failure in SetUp keeps the test body from running, so the tests use the pointer
		// unchecked.
		ASSERT_NE(talmord, nullptr);
	}

	// The ASSERT returns from this helper only: a failed write is recorded, but the calling test
	// goes on.
	void writeTable(const std::string& lines) { ASSERT_TRUE(root().writeFile("/arp", kHeading + lines)); }

	// The item of address in a list of items, nullopt when none.
	static std::optional<message> itemOf(const std::vector<message>& items, const char* address)
	{
		for (const message& item : items)
			if (item.get<zt::Be32>(kAddress) == ip4(address))
				return item;
		return std::nullopt;
	}

	Process* talmord = nullptr;
};

TEST_F(MacTableTest, GetAllListsEveryEntryOfTheTable)
{
	auto r = runZtc({"call", "20,8", "--cmd", "0xfe0004"});
	ASSERT_EQ(r.status, 0) << r.out;
	auto items = r.reply.get<std::vector<message>>(zt::OBJ_ITEMS);
	ASSERT_EQ(items.size(), 2u) << r.out;
	auto known = itemOf(items, "127.0.0.2");
	ASSERT_TRUE(known) << r.out;
	EXPECT_EQ(known->get<zt::Raw>(kMac).bytes, raw({2, 0, 0, 0, 0, 2}));
	EXPECT_EQ(known->get<uint32_t>(kInterface), ::if_nametoindex("lo"));
	// Asks has() and not the value, since a key present with false would be skipped by readers
	// just the same.
	EXPECT_FALSE(known->has(kInvalid)) << "readers skip every item carrying the key";
	auto incomplete = itemOf(items, "127.0.0.3");
	ASSERT_TRUE(incomplete) << r.out;
	// An entry with flags 0x0 is listed and marked, not left out.
	EXPECT_TRUE(incomplete->get<bool>(kInvalid));
}

// The table's path is read on the service's thread: what is put there in
// place of a file is never waited on nor followed.
TEST_F(MacTableTest, AnythingButAPlainFileAtTheTablesPathReadsAsNoTable)
{
	// A valid table with one entry: were the link followed, the reply would hold one item and the
	// emptiness check would fail.
	ASSERT_TRUE(root().writeFile("/outside", kHeading + arpLine("127.0.0.9", "0x2", "02:00:00:00:00:09")));
	struct Case {
		const char* what;
		std::function<void()> place;
	} cases[] = {
		{"a FIFO nobody writes to", [&] { ASSERT_EQ(::mkfifo(root()("/arp").c_str(), 0644), 0); }},
		{"a link to a table elsewhere", [&] { std::filesystem::create_symlink(root()("/outside"), root()("/arp")); }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Both mkfifo and create_symlink fail on a name that exists, so the path is cleared before
		// each case.
		std::filesystem::remove(root()("/arp"));
		c.place();
		// Opening a FIFO for reading normally blocks until a writer comes; a reply at all shows
		// that the service did not wait.
		auto r = runZtc({"call", "20,8", "--cmd", "0xfe0004"});
		ASSERT_EQ(r.status, 0) << r.out;
		EXPECT_TRUE(r.reply.get<std::vector<message>>(zt::OBJ_ITEMS).empty()) << r.out;
	}
	// The link has to go first, or a write that followed it would land in /outside.
	std::filesystem::remove(root()("/arp"));
	writeTable(arpLine("127.0.0.2", "0x2", "02:00:00:00:00:02"));
	// The same process reads the file again once it is a plain one, and finds one entry where
	// SetUp had written two.
	auto r = runZtc({"call", "20,8", "--cmd", "0xfe0004"});
	ASSERT_EQ(r.status, 0) << r.out;
	EXPECT_EQ(r.reply.get<std::vector<message>>(zt::OBJ_ITEMS).size(), 1u) << r.out;
	EXPECT_EQ(talmord->stop(), 0);
}

TEST_F(MacTableTest, SubscriberHearsOfAddedChangedAndRemovedEntries)
{
	auto client = connectClient();
	ASSERT_NE(client, nullptr);
	// Subscribing comes before the first get-all, so no change can fall unnoticed between the two.
	auto subscribed = client->call({20, 8}, zt::CMD_SUBSCRIBE);
	ASSERT_TRUE(subscribed && !zt::isError(*subscribed));
	auto first = client->call({20, 8}, zt::CMD_GETALL);
	ASSERT_TRUE(first);
	auto before = itemOf(first->get<std::vector<message>>(zt::OBJ_ITEMS), "127.0.0.2");
	ASSERT_TRUE(before);

	// One entry added, one changed (new MAC), one gone.
	writeTable(arpLine("127.0.0.2", "0x2", "02:00:00:00:00:22") + arpLine("127.0.0.4", "0x2", "02:00:00:00:00:04"));
	// Items pile up over all notifications, because the three changes may come in one message or
	// several and in any order.
	std::vector<message> seen;
	auto has = [&](auto predicate) {
		for (const message& item : seen)
			if (predicate(item))
				return true;
		return false;
	};
	auto added = [&](const message& i) { return i.get<zt::Be32>(kAddress) == ip4("127.0.0.4"); };
	auto changed = [&](const message& i) {
		// Needs the old id together with the new MAC, so an entry removed and added again under
		// another id would not pass.
		return i.get<uint32_t>(zt::OBJ_ID) == before->get<uint32_t>(zt::OBJ_ID) &&
			i.get<zt::Raw>(kMac).bytes == raw({2, 0, 0, 0, 0, 0x22});
	};
	auto removed = [&](const message& i) { return i.get<uint32_t>(zt::OBJ_REMOVED) == 1; };
	// Ends once all three changes were seen; a receive that brings nothing fails the test instead
	// of looping on.
	while (!(has(added) && has(changed) && has(removed))) {
		auto n = client->receive();
		ASSERT_TRUE(n) << "notifications so far: " << seen.size();
		EXPECT_EQ(n->get<uint32_t>(zt::SYS_COMMAND), zt::CMD_NOTIFY);
		for (const message& item : n->get<std::vector<message>>(zt::OBJ_ITEMS))
			seen.push_back(item);
	}
}

TEST_F(MacTableTest, InterfacesCarryTheirMacAndCounters)
{
	uint32_t lo = ::if_nametoindex("lo");
	auto all = runZtc({"call", "20,0", "--cmd", "0xfe0004"});
	ASSERT_EQ(all.status, 0) << all.out;
	bool found = false;
	for (const message& row : all.reply.get<std::vector<message>>(zt::OBJ_ITEMS)) {
		EXPECT_TRUE(row.has(1001)) << all.out;
		// Or-ed in, not returned on, so that key 1001 is checked on every row.
		found |= row.get<uint32_t>(zt::OBJ_ID) == lo;
	}
	EXPECT_TRUE(found) << all.out;

	// Asks for one interface by its index, spliced into the JSON between two raw string literals.
	auto one = runZtc({"call", "20,0", "--cmd", "0xfe0002",
		R"({"0xfe0001": {"u32": )" + std::to_string(lo) + R"(}, "0xfe000c": {"u32": 7}})"});
	ASSERT_EQ(one.status, 0) << one.out;
	EXPECT_EQ(one.reply.get<std::string>(zt::OBJ_NAME), "lo");
	// Linux gives loopback an all-zero hardware address; it must come as six bytes, not as an
	// empty value.
	EXPECT_EQ(one.reply.get<zt::Raw>(1001).bytes, raw({0, 0, 0, 0, 0, 0}));
	// Counters move, so only their width is checked: a 32-bit one would wrap after 4294967295.
	EXPECT_EQ(one.reply.kind(0x100fc), zt::FieldKind::U64) << one.out;
	EXPECT_EQ(one.reply.kind(0x100fd), zt::FieldKind::U64) << one.out;
	EXPECT_FALSE(one.reply.get<bool>(0xfe000a)) << "lo is up";
}

}  // namespace
