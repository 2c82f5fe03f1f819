// Copying a whole network map and pasting it back, over one client
// connection against a running server: the copy leaves the map as it was
// and hands out what recreates it, each element with what it draws once;
// the paste makes a second map, renamed where the name is taken, whose
// elements draw new devices and whose link joins its own elements. Elements
// added without a position or on another's spot are placed apart first.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "common/maps/handlers.h"
#include "platform/courier/message_json.h"
#include "server/netmap/element_placement.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/wardex_fixture.h"
#include "tests/support/map_numbers.h"

namespace wardex::test {
namespace {

class MapCopyPaste : public RunningWardexFixture {
protected:
	uint32_t key(TypeIndex type, const char* field)
	{
		const ObjectProperty* p = typeInterface(type)->findProperty(field);
		EXPECT_NE(p, nullptr) << field;
		return p ? p->key : 0;
	}
	zt::message call(uint32_t command, zt::message body = {})
	{
		std::optional<zt::message> reply = client->call({103, 1}, command, std::move(body));
		return reply ? *reply : zt::errorMsg(zt::ERR_TIMEOUT, "no reply");
	}
	// Adds object to the map of that number over the client; its id.
	uint32_t add(uint32_t number, BaseObject& object)
	{
		zt::message fields;
		object.save(fields, MASK_CLIENT);
		fields.remove(zt::OBJ_ID);
		std::optional<zt::message> reply = client->call({103, number}, zt::CMD_ADDOBJ, fields);
		EXPECT_TRUE(reply && !zt::isError(*reply)) << (reply ? zt::getErrorText(*reply) : "no reply");
		return reply ? reply->get<uint32_t>(zt::OBJ_ID, zt::BADID) : zt::BADID;
	}
	// Every object of the map, by id.
	std::map<uint32_t, zt::message> objects(uint32_t number)
	{
		std::map<uint32_t, zt::message> all;
		zt::message page;
		page.insert(zt::OBJ_FIELD_MASK, uint32_t(7));
		for (int pages = 0; pages < 100; pages++) {
			std::optional<zt::message> reply = client->call({103, number}, zt::CMD_GETALL, page);
			if (!reply)
				break;
			for (const zt::message& item : reply->get<std::vector<zt::message>>(zt::OBJ_ITEMS))
				all[item.get<uint32_t>(zt::OBJ_ID)] = item;
			if (!reply->has(zt::OBJ_CONTINUE))
				break;
			page.insert(zt::OBJ_CONTINUE, reply->get<uint32_t>(zt::OBJ_CONTINUE));
		}
		return all;
	}
	std::map<uint32_t, zt::message> elementsOf(uint32_t mapId)
	{
		std::map<uint32_t, zt::message> out;
		for (auto& [id, element] : objects(mapnumbers::kElements))
			if (element.get<uint32_t>(key(TypeIndex::NetworkMapElement, "mapID")) == mapId)
				out[id] = element;
		return out;
	}
	using Spot = std::pair<uint32_t, uint32_t>;  // itemX, itemY
	std::map<uint32_t, Spot> spotsOf(const std::map<uint32_t, zt::message>& elements)
	{
		std::map<uint32_t, Spot> spots;
		for (const auto& [id, element] : elements)
			spots[id] = {element.get<uint32_t>(key(TypeIndex::NetworkMapElement, "itemX")),
				element.get<uint32_t>(key(TypeIndex::NetworkMapElement, "itemY"))};
		return spots;
	}
	uint32_t mapNamed(const std::string& name)
	{
		for (auto& [id, map] : objects(mapnumbers::kNetMaps))
			if (map.get<std::string>(zt::OBJ_NAME) == name)
				return id;
		return zt::BADID;
	}
	// One batch of commands ended with the flag; every chunk's items.
	std::vector<zt::message> batch(std::vector<zt::message> commands, uint32_t flag, zt::message* ended)
	{
		uint32_t batchId = call(HANDLERS_CMD_BEGIN_BATCH).get<uint32_t>(BATCH_ID_KEY, zt::BADID);
		EXPECT_NE(batchId, zt::BADID);
		zt::message action;
		action.insert(BATCH_ID_KEY, batchId);
		action.insert_vector(zt::OBJ_ITEMS, std::move(commands));
		EXPECT_FALSE(zt::isError(call(HANDLERS_CMD_ACTION, action)));
		std::vector<zt::message> items;
		zt::message end;
		end.insert(BATCH_ID_KEY, batchId);
		end.insert(BATCH_TEXT_KEY, std::string("copy and paste"));
		end.insert(flag, true);
		for (int chunks = 0; chunks < 1000; chunks++) {
			*ended = call(HANDLERS_CMD_END_BATCH, end);
			for (zt::message& item : ended->get<std::vector<zt::message>>(zt::OBJ_ITEMS))
				items.push_back(std::move(item));
			if (flag != BATCH_COPY_KEY || zt::isError(*ended) || ended->get<bool>(BATCH_TRANSFER_DONE_KEY))
				break;
		}
		return items;
	}

	Common common;
	std::unique_ptr<BusPeer> client;
};

TEST_F(MapCopyPaste, AWholeMapIsCopiedAndPastedOnceEachAndRenamed)
{
	client = connectClient();
	ASSERT_TRUE(client);
	NetworkMap site;
	site.name = "site";
	const uint32_t siteId = add(mapnumbers::kNetMaps, site);
	std::vector<uint32_t> items;
	for (const char* name : {"a", "b"}) {
		Device device;
		device.name = name;
		NetworkMapElement item;
		item.mapID = siteId;
		item.itemType = kDeviceItem;
		item.itemID = add(mapnumbers::kDevices, device);
		items.push_back(add(mapnumbers::kElements, item));
	}
	NetworkMapElement rack;
	rack.name = "rack";
	rack.mapID = siteId;
	rack.itemType = kStaticItem;
	rack.itemX = 75, rack.itemY = 40;  // where the first device went
	const uint32_t rackId = add(mapnumbers::kElements, rack);
	Link cable;
	cable.masteringType = 0;
	NetworkMapElement line;
	line.mapID = siteId;
	line.type = kLinkElement;
	line.linkFrom = items[0];
	line.linkTo = items[1];
	line.linkID = add(mapnumbers::kLinks, cable);
	const uint32_t lineId = add(mapnumbers::kElements, line);
	const auto elementsBefore = elementsOf(siteId);
	ASSERT_EQ(elementsBefore.size(), 4u);
	// Without a position the devices took the first free grid cells, the
	// rack moved off the first device's spot, and the link took the start
	// of the first run of cells clear of all three.
	const std::map<uint32_t, Spot> placed = {{items[0], {75, 40}}, {items[1], {75, 100}}, {rackId, {95, 60}},
		{lineId, {205, 160}}};
	EXPECT_EQ(spotsOf(elementsBefore), placed);
	const auto devicesBefore = objects(mapnumbers::kDevices);

	zt::message remove;
	remove.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, mapnumbers::kNetMaps});
	remove.insert(zt::SYS_COMMAND, zt::CMD_REMOVEOBJ);
	remove.insert(zt::OBJ_ID, siteId);
	zt::message ended;
	std::vector<zt::message> copied = batch({remove}, BATCH_COPY_KEY, &ended);
	ASSERT_FALSE(zt::isError(ended)) << zt::getErrorText(ended);
	EXPECT_TRUE(ended.get<bool>(BATCH_TRANSFER_DONE_KEY));
	// The map stays as it was.
	EXPECT_EQ(mapNamed("site"), siteId);
	EXPECT_EQ(elementsOf(siteId).size(), 4u);
	EXPECT_EQ(objects(mapnumbers::kDevices).size(), devicesBefore.size());
	// The map, its four elements, the two devices they draw and the Link: each once.
	std::multiset<std::pair<uint32_t, uint32_t>> kinds;  // (map number, object id)
	for (const zt::message& command : copied)
		kinds.insert({command.get<std::vector<uint32_t>>(zt::SYS_TO).at(1), command.get<uint32_t>(zt::OBJ_ID)});
	std::set<std::pair<uint32_t, uint32_t>> distinct(kinds.begin(), kinds.end());
	EXPECT_EQ(distinct.size(), kinds.size()) << "an object copied twice";
	EXPECT_EQ(kinds.count({mapnumbers::kNetMaps, siteId}), 1u);
	for (const auto& [id, element] : elementsBefore)
		EXPECT_EQ(kinds.count({mapnumbers::kElements, id}), 1u) << id;
	EXPECT_EQ(copied.size(), 8u);

	batch(copied, BATCH_PASTE_KEY, &ended);
	ASSERT_FALSE(zt::isError(ended)) << zt::getErrorText(ended);
	const uint32_t pastedId = mapNamed("site-2");
	ASSERT_NE(pastedId, zt::BADID) << "the name was taken";
	const auto pasted = elementsOf(pastedId);
	ASSERT_EQ(pasted.size(), 4u);
	EXPECT_EQ(elementsOf(siteId).size(), 4u);
	EXPECT_EQ(objects(mapnumbers::kDevices).size(), devicesBefore.size() + 2);
	// Pasted on a map of their own, the elements keep their spots.
	std::multiset<Spot> pastedSpots, placedSpots;
	for (const auto& [id, spot] : spotsOf(pasted))
		pastedSpots.insert(spot);
	for (const auto& [id, spot] : placed)
		placedSpots.insert(spot);
	EXPECT_EQ(pastedSpots, placedSpots);
	const uint32_t itemIdKey = key(TypeIndex::NetworkMapElement, "itemID");
	for (const auto& [id, element] : pasted) {
		if (element.get<uint32_t>(key(TypeIndex::NetworkMapElement, "type")) == kLinkElement) {
			EXPECT_EQ(pasted.count(element.get<uint32_t>(key(TypeIndex::NetworkMapElement, "linkFrom"))), 1u);
			EXPECT_EQ(pasted.count(element.get<uint32_t>(key(TypeIndex::NetworkMapElement, "linkTo"))), 1u);
			EXPECT_NE(element.get<uint32_t>(key(TypeIndex::NetworkMapElement, "linkID")), line.linkID);
		} else if (element.get<uint32_t>(key(TypeIndex::NetworkMapElement, "itemType")) == kDeviceItem) {
			EXPECT_EQ(devicesBefore.count(element.get<uint32_t>(itemIdKey)), 0u) << "draws a new device";
		}
	}
	EXPECT_EQ(objects(mapnumbers::kNetMaps).at(pastedId).get<uint32_t>(key(TypeIndex::NetworkMap, "devicesCount")), 2u);
}

}  // namespace
}  // namespace wardex::test
