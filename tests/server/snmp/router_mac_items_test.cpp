// MAC sightings from routers' own rows, and devices filled in from the
// mappings.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "common/maps/device_maps.h"
#include "common/maps/mac_mappings.h"
#include "platform/courier/keys.h"
#include "platform/wire/router_tables_wire.h"
#include "server/snmp/router_mac_items.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/server/snmp/agent_values.h"

namespace {

using snmptest::mac;

// Builds a message from key and value pairs, so a test can spell out a router's row in one line.
// The variant is unpacked by type because each insert is typed: ids are written 5u to be held as
// uint32_t. A value of a type not tested for here would be left out silently.
zt::message row(std::initializer_list<std::pair<uint32_t, zt::message::Value>> fields)
{
	zt::message m;
	for (const auto& [key, value] : fields) {
		if (auto* n = std::get_if<uint32_t>(&value))
			m.insert(key, *n);
		else if (auto* a = std::get_if<zt::Be32>(&value))
			m.insert(key, *a);
		else if (auto* s = std::get_if<std::string>(&value))
			m.insert(key, *s);
		else if (auto* b = std::get_if<bool>(&value))
			m.insert(key, *b);
	}
	return m;
}

class RouterMacItems : public maptest::MapTest {
protected:
	// Wired in the body, when every member exists: devices is declared after directory, so its
	// pointer can't be taken any earlier.
	RouterMacItems()
	{
		mapServices.directory = &directory;
		directory.devices = devices.get();
	}
	size_t count() const { return mappings->size(); }

	struct Directory : MapDirectory {
		AMsgMap* findMap(uint32_t number) override { return number == 15 ? devices : nullptr; }
		// Not owned; the fixture's ref keeps the map alive.
		AMsgMap* devices = nullptr;
	} directory;
	ref<MacMappings> mappings{served(new MacMappings)};
	ref<Devices> devices{served(new Devices)};
};

TEST_F(RouterMacItems, EachTableByItsOwnKeys)
{
	const auto& tables = routerMacTables();
	ASSERT_EQ(tables.size(), 4u);
	// Key 1 holds the address in tables 0 and 2 but the MAC in table 1, so a row read with another
	// table's keys would not give the expected mapping.
	mapRouterItem(*mappings, tables[0], row({{1, zt::Be32{htonl(0x0a000001)}}, {2, mac(1)}}), 7);
	mapRouterItem(*mappings, tables[1], row({{41, zt::Be32{htonl(0x0a000002)}}, {1, mac(2)}}), 7);
	mapRouterItem(*mappings, tables[3], row({{111, zt::Be32{htonl(0x0a000003)}}, {112, mac(3)}}), 7);
	mapRouterItem(*mappings, tables[2], row({{1, zt::Be32{htonl(0x0a000004)}}, {2, mac(4)}}), 7);
	// Has an address and MAC of its own, so letting it through would raise the count to 5.
	mapRouterItem(*mappings, tables[2],
		row({{1, zt::Be32{htonl(0x0a000005)}}, {2, mac(5)}, {talmord::kRowInvalid, true}}), 7);
	EXPECT_EQ(count(), 4u) << "an ARP row flagged invalid is skipped";
	ASSERT_EQ(mappings->byAddress(htonl(0x0a000003)).size(), 1u);
	EXPECT_EQ(mappings->byAddress(htonl(0x0a000003))[0]->sourceType, uint32_t(MAC_SOURCE_ROUTER_DHCP));
}

TEST_F(RouterMacItems, AddressesTakeTheMacOfTheirInterface)
{
	// Shared by the collector, which fills it, and mapRouterAddress, which reads it: interface
	// rows must come before the address rows that refer to them.
	ref<InterfaceMacTable> table(new InterfaceMacTable);
	InterfaceMacCollector collect(table);
	collect(row({{zt::OBJ_ID, 5u}, {1001, mac(9)}}));
	collect(row({{zt::OBJ_ID, 6u}, {1001, mac(8)}}));
	collect(row({{zt::OBJ_ID, 5u}, {1001, mac(7)}}));
	EXPECT_EQ(table->macs.at(5), mac(7)) << "a later row of the same id replaces the MAC";
	// Key 5 carries the interface id, here also 5, which leads to mac(7); id 99 was never
	// collected.
	mapRouterAddress(*mappings, *table, row({{1, zt::Be32{htonl(0x0a000009)}}, {5, 5u}}), 3);
	mapRouterAddress(*mappings, *table, row({{1, zt::Be32{htonl(0x0a00000a)}}, {5, 99u}}), 3);
	ASSERT_EQ(count(), 1u) << "an address on an unknown interface gives none";
	EXPECT_EQ(mappings->byAddress(htonl(0x0a000009))[0]->mac, mac(7));
}

TEST_F(RouterMacItems, DevicesFillTheirMacsOrAddressesFromTheMappings)
{
	// The higher MAC goes in first, so the sorted result below can't come from insertion order.
	mappings->update(htonl(0x0a000001), mac(2), MAC_SOURCE_SNMP_ARP, 1);
	mappings->update(htonl(0x0a000001), mac(1), MAC_SOURCE_SNMP_ARP, 2);
	mappings->update(htonl(0x0a000007), mac(1), MAC_SOURCE_SNMP_ARP, 2);

	ref<Device> byIp(new Device);
	byIp->addresses = {htonl(0x0a000001)};
	// With 1 the MACs are looked up from the addresses, with 2 the addresses from the MACs.
	byIp->macLookup = 1;
	devices->add(byIp.get());
	mappings->updateDevice(*byIp);
	EXPECT_EQ(byIp->macs, mac(1) + mac(2)) << "in MAC order, no repeats";

	ref<Device> byMac(new Device);
	byMac->addresses = {htonl(0x0a000009), htonl(0x0a000001)};
	byMac->macs = mac(1);
	byMac->macLookup = 2;
	devices->add(byMac.get());
	mappings->updateDevice(*byMac);
	EXPECT_EQ(byMac->addresses, (std::vector<uint32_t>{htonl(0x0a000001), htonl(0x0a000007)}));

	ref<Device> unknown(new Device);
	unknown->addresses = {htonl(0x0b000001)};
	unknown->macs = mac(5);
	unknown->macLookup = 1;
	devices->add(unknown.get());
	mappings->updateDevice(*unknown);
	EXPECT_EQ(unknown->macs, mac(5)) << "nothing found keeps what the device had";
}

}  // namespace
