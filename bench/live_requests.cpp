#include "bench/live_requests.h"

#include <vector>

#include "base/object/registry.h"
#include "base/schema/common.h"
#include "platform/courier/keys.h"

namespace bench {

namespace {

constexpr uint32_t kProbesMap = 13;

}  // namespace

zt::message serverRequest(uint32_t map, uint32_t command, zt::message fields)
{
	fields.insert_vector(zt::SYS_TO, std::vector<uint32_t>{SERVER_NUMBER, map});
	fields.insert(zt::SYS_COMMAND, command);
	return fields;
}

uint32_t findNamed(zt::Looper& client, uint32_t map, const std::string& name)
{
	zt::message page;
	page.insert(zt::OBJ_FIELD_MASK, uint32_t(5));
	zt::message reply = client.exchange(serverRequest(map, zt::CMD_GETALL, page), 5000);
	for (const zt::message& item : reply.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
		if (item.get<std::string>(zt::OBJ_NAME) == name)
			return item.get<uint32_t>(zt::OBJ_ID);
	return BADID;
}

uint32_t findProbe(zt::Looper& client, const std::string& name) { return findNamed(client, kProbesMap, name); }

}  // namespace bench
