// The Mac Mappings map (sightings, its indexes, the sweep, the mirror of the
// host's MAC map) and the root map's batch numbers.
#include <gtest/gtest.h>

#include "common/maps/handlers.h"
#include "common/maps/mac_mappings.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/common/catalogue_fixtures.h"

namespace {

using zt::message;

// The length is passed because the first byte is zero, and a plain C string would end there.
const Bytes kMacA("\x00\x11\x22\x33\x44\x55", 6);
const Bytes kMacB("\x00\x11\x22\x33\x44\x66", 6);
// Read from the lowest byte up, 0x0100000a is 0a 00 00 01, which gives 10.0.0.1.
constexpr uint32_t kAddr1 = 0x0100000a;  // 10.0.0.1, network order
constexpr uint32_t kAddr2 = 0x0200000a;  // 10.0.0.2
constexpr uint32_t kDevice = 10500;

class MacMappingsTest : public maptest::MapTest {
protected:
	MacMappingsTest()
	{
		macs->id = 62;
		looper.addHandler(62, macs.get());
	}

	// (address, mac, source, device) of every mapping, in map order.
	std::vector<std::tuple<uint32_t, Bytes, uint32_t, uint32_t>> mappings()
	{
		std::vector<std::tuple<uint32_t, Bytes, uint32_t, uint32_t>> out;
		// next(nullptr) gives the first mapping, next(o) the one after o, and null ends the walk.
		for (BaseObject* o = macs->next(nullptr); o; o = macs->next(o)) {
			auto* m = static_cast<SrvMacMapping*>(o);
			out.emplace_back(m->address, m->mac, m->sourceType, m->sourceDeviceID);
		}
		return out;
	}

	// Declared before the map because members are destroyed in reverse order.
	maptest::RecordingLooper looper;  // outlives the map
	ref<MacMappings> macs{served(new MacMappings)};
};

TEST_F(MacMappingsTest, SightingsBecomeOneMappingPerSourceAndDevice)
{
	struct Sighting {
		uint32_t address;
		Bytes mac;
		uint32_t source;
		uint32_t device;
	};
	// The first two rows make one mapping, and the next three differ in source, device or address
	// and make one each, four in all. The last three rows must leave no trace: kMacB appears only
	// with address 0, so its index entry has to stay empty.
	const Sighting sightings[] = {
		{kAddr1, kMacA, MAC_SOURCE_SNMP_ARP, kDevice},
		{kAddr1, kMacA, MAC_SOURCE_SNMP_ARP, kDevice},                                // the same again: still one
		{kAddr1, kMacA, MAC_SOURCE_SNMP_DHCP, kDevice},                               // another source
		{kAddr1, kMacA, MAC_SOURCE_SNMP_ARP, kDevice + 1},                            // another device
		{kAddr2, kMacA, MAC_SOURCE_HOST, BADID}, {0, kMacB, MAC_SOURCE_HOST, BADID},  // no address
		{kAddr2, Bytes(6, '\0'), MAC_SOURCE_HOST, BADID},                             // all-zero MAC
		{kAddr2, Bytes("\x00\x11\x22", 3), MAC_SOURCE_HOST, BADID},                   // not six bytes
	};
	for (const Sighting& s : sightings)
		macs->update(s.address, s.mac, s.source, s.device);
	EXPECT_EQ(macs->size(), 4u);
	EXPECT_EQ(macs->byAddress(kAddr1).size(), 3u);
	EXPECT_EQ(macs->byAddress(kAddr2).size(), 1u);
	EXPECT_EQ(macs->byMac(kMacA).size(), 4u);
	EXPECT_TRUE(macs->byMac(kMacB).empty());
	EXPECT_EQ(rows.size(), 0u) << "mappings live in memory only";
}

TEST_F(MacMappingsTest, SweepRemovesWhatNoSourceReportedAgain)
{
	macs->update(kAddr1, kMacA, MAC_SOURCE_SNMP_ARP, kDevice);
	macs->update(kAddr2, kMacB, MAC_SOURCE_SNMP_ARP, kDevice);
	// A sweep removes the mappings that were not updated since the sweep before it and clears the
	// mark on those it keeps, so each mapping must be reported again before the next sweep.
	macs->sweepUnseen();  // both were seen in this cycle: marks cleared
	EXPECT_EQ(macs->size(), 2u);

	ASSERT_FALSE(zt::isError(looper.call({62}, zt::CMD_SUBSCRIBE, {}, zt::PERM_READ)));
	// The id is taken before the sweep, since afterwards the mapping can no longer be looked up by
	// its address.
	uint32_t gone = macs->byAddress(kAddr2).front()->id;
	// Reports only kAddr1 in the new cycle, which leaves kAddr2 as the one mapping without a mark.
	macs->update(kAddr1, kMacA, MAC_SOURCE_SNMP_ARP, kDevice);
	macs->sweepUnseen();
	EXPECT_EQ(mappings(), (decltype(mappings()){{kAddr1, kMacA, MAC_SOURCE_SNMP_ARP, kDevice}}));
	EXPECT_TRUE(macs->byAddress(kAddr2).empty());
	EXPECT_TRUE(macs->byMac(kMacB).empty()) << "both indexes forget it";
	clock.advance(kNotifyDelayMs);
	auto notices = looper.notifications();
	ASSERT_EQ(notices.size(), 1u);
	auto items = notices[0].get<std::vector<message>>(zt::OBJ_ITEMS);
	// One item only: reporting kAddr1 again renews its mark but is no change that subscribers are
	// told of.
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].get<uint32_t>(zt::OBJ_ID), gone);
	EXPECT_EQ(items[0].get<uint32_t>(zt::OBJ_REMOVED), 1u);

	// The next sighting of the swept address is a new mapping.
	macs->update(kAddr2, kMacB, MAC_SOURCE_SNMP_ARP, kDevice);
	// A count of one shows that the index was emptied by the sweep and filled again by the new
	// sighting.
	EXPECT_EQ(macs->byMac(kMacB).size(), 1u);
}

TEST_F(MacMappingsTest, HostMirrorServesAsHandler101AndRetriesOncePerMinute)
{
	// init() makes the mirror, registers it at the looper and has it send its first subscribe at
	// once, without waiting for the clock.
	macs->init();
	ASSERT_NE(macs->hostMirror(), nullptr);
	EXPECT_EQ(looper.findHandler(kHostMacMirrorHandler), static_cast<zt::Handler*>(macs->hostMirror()));

	// Goes through everything sent so far on each call, so its size is the total number of
	// attempts since init().
	auto subscribes = [&] {
		std::vector<message> out;
		for (const message& m : looper.sent)
			if (m.get<uint32_t>(zt::SYS_COMMAND) == zt::CMD_SUBSCRIBE &&
				m.get<std::vector<uint32_t>>(zt::SYS_TO) == kHostMacMapPath)
				out.push_back(m);
		return out;
	};
	ASSERT_EQ(subscribes().size(), 1u);
	// The subscribe names the mirror's own handler as its source, so that replies and notices find
	// their way back to it.
	EXPECT_EQ(subscribes()[0].get<std::vector<uint32_t>>(zt::SYS_SOURCE), (zt::Path{kHostMacMirrorHandler}));

	// Nobody serves the host's map.
	message noHandler = zt::errorMsg(zt::ERR_NO_HANDLER, "no handler for path 20,8");
	// The reply is built by hand; the reply mark and the id of the first subscribe tie it to the
	// request that is still waiting.
	noHandler.insert(zt::SYS_IS_REPLY, true);
	noHandler.insert(zt::SYS_REQID, subscribes()[0].get<uint32_t>(zt::SYS_REQID));
	looper.dispatch(noHandler);
	// Stops one millisecond short of the delay and then goes that last step, so a retry that comes
	// early or late fails the test.
	clock.advance(kHostMacMirrorRetryMs - 1);
	EXPECT_EQ(subscribes().size(), 1u) << "no new attempt within the minute";
	clock.advance(1);
	EXPECT_EQ(subscribes().size(), 2u);

	// The second subscribe is still unanswered here, so stop() must also end a mirror that is
	// waiting for a reply.
	macs->stop();
	EXPECT_EQ(looper.findHandler(kHostMacMirrorHandler), nullptr);
	EXPECT_EQ(macs->hostMirror(), nullptr);
	size_t sent = looper.sent.size();
	// Ten full retry periods, in which a timer left behind would show as a further message.
	clock.advance(10 * kHostMacMirrorRetryMs);
	EXPECT_EQ(looper.sent.size(), sent) << "a stopped mirror asks no more";
}

TEST_F(MacMappingsTest, MappingsCannotBeAddedOrChangedByClients)
{
	macs->update(kAddr1, kMacA, MAC_SOURCE_SNMP_ARP, kDevice);
	message add;
	add.insert(zt::OBJ_NAME, std::string("x"));
	EXPECT_EQ(zt::getError(looper.call({62}, zt::CMD_ADDOBJ, add)), zt::ERR_FAILED);
	message remove;
	// Names a mapping that exists, so the refusal is about the command and not about an unknown
	// id.
	remove.insert(zt::OBJ_ID, macs->next(nullptr)->id);
	EXPECT_EQ(zt::getError(looper.call({62}, zt::CMD_REMOVEOBJ, remove)), zt::ERR_FAILED);
	EXPECT_EQ(macs->size(), 1u);
	// The refused removal must leave the index as it was, not just the number of mappings.
	EXPECT_EQ(macs->byMac(kMacA).size(), 1u);
}

// --- the root ---

using RootMapTest = maptest::MapTest;

TEST_F(RootMapTest, BatchNumbersRunFromOneToAThousand)
{
	ref<Handlers> root(new Handlers);
	zt::Allocator& numbers = root->batchNumbers();
	std::set<uint32_t> given;
	for (int i = 0; i < 1000; i++)
		given.insert(numbers.allocate());
	// 1000 different values with 1 as the smallest and 1000 as the largest can only be the whole
	// range, each number given once.
	EXPECT_EQ(given.size(), 1000u);
	EXPECT_EQ(*given.begin(), 1u);
	EXPECT_EQ(*given.rbegin(), 1000u);
	EXPECT_EQ(numbers.allocate(), BADID) << "none left";
	// Asked after the batch numbers have run out, so it also shows that using them up takes
	// nothing from the ids of the root's objects.
	EXPECT_EQ(root->allocator().allocate(), kFirstRootId) << "the root's own ids are another range";
}

}  // namespace
