/*
 * Builds command messages for the server's maps and exchanges them through the caller's looper.
 * serverRequest puts the address and command on every request; the add, find and settings helpers
 * go through it. Starting and stopping are both observed by polling the settings handler until its
 * answer changes.
 */
#include "bench/live_requests.h"

#include <unistd.h>

#include <csignal>

#include <vector>

#include "base/object/registry.h"
#include "base/schema/common.h"
#include "base/schema/map_types.h"
#include "bench/process_usage.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/settings/settings_store.h"

namespace bench {

namespace {

constexpr uint32_t kProbesMap = 13, kElementsMap = 74;

}  // namespace

zt::message serverRequest(uint32_t map, uint32_t command, zt::message fields)
{
	fields.insert_vector(zt::SYS_TO, std::vector<uint32_t>{SERVER_NUMBER, map});
	fields.insert(zt::SYS_COMMAND, command);
	return fields;
}

zt::message settingsRequest(uint32_t command) { return serverRequest(HANDLER_SETTINGS, command); }

bool waitRunning(zt::Looper& client, std::chrono::seconds timeout)
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (std::chrono::steady_clock::now() < deadline) {
		zt::message record = client.exchange(settingsRequest(zt::CMD_GET), 5000);
		// An error reply counts as not ready yet, and the state text alone is not enough: OBJ_DONE
		// must be true too.
		if (!zt::isError(record) && record.get<std::string>(SETTINGS_STATE) == "running" &&
			record.get<bool>(zt::OBJ_DONE))
			return true;
		usleep(2000);
	}
	return false;
}

void stopServer(zt::Looper& client, pid_t wardex)
{
	kill(wardex, SIGTERM);
	reap(wardex);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// Only ERR_NO_HANDLER ends the wait early; any other answer, even another error, leads to a
	// new poll after 2 ms.
	while (std::chrono::steady_clock::now() < deadline &&
		zt::getError(client.exchange(settingsRequest(zt::CMD_GET), 1000)) != zt::ERR_NO_HANDLER)
		usleep(2000);
}

zt::message addRequest(uint32_t map, BaseObject& object)
{
	zt::message fields;
	object.save(fields, MASK_CLIENT);
	return serverRequest(map, zt::CMD_ADDOBJ, fields);
}

uint32_t addObject(zt::Looper& client, uint32_t map, BaseObject& object)
{
	zt::message reply = client.exchange(addRequest(map, object), 10000);
	return zt::isError(reply) ? BADID : reply.get<uint32_t>(zt::OBJ_ID);
}

zt::message elementAdd(uint32_t mapId, uint32_t deviceId, uint32_t place, uint32_t columns)
{
	NetworkMapElement element;
	element.mapID = mapId;
	element.itemID = deviceId;  // an item that is a device: both kinds 0
	// Cells are 80 apart and fill row by row: with 5 columns, place 7 gives column 2, row 1, so x
	// = 200 and y = 120. columns must not be zero.
	element.itemX = 40 + 80 * (place % columns);
	element.itemY = 40 + 80 * (place / columns);
	return addRequest(kElementsMap, element);
}

uint32_t findNamed(zt::Looper& client, uint32_t map, const std::string& name)
{
	zt::message page;
	page.insert(zt::OBJ_FIELD_MASK, uint32_t(5));
	zt::message reply = client.exchange(serverRequest(map, zt::CMD_GETALL, page), 5000);
	// The first match returns, so among namesakes the one listed earliest wins.
	for (const zt::message& item : reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
		if (item.get<std::string>(zt::OBJ_NAME) == name)
			return item.get<uint32_t>(zt::OBJ_ID);
	return BADID;
}

uint32_t findProbe(zt::Looper& client, const std::string& name) { return findNamed(client, kProbesMap, name); }

}  // namespace bench
