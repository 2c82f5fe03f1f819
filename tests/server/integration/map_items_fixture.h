// MapItemsFixture: a running server whose maps' objects the test reads as a
// client does, page by page through ztc.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "platform/courier/message_json.h"
#include "tests/server/integration/wardex_fixture.h"

namespace wardex::test {

class MapItemsFixture : public RunningWardexFixture {
protected:
	// Every object of the map at path: its items, page by page.
	std::vector<zt::message> items(const char* path) { return pagedItems(path, 7); }
	// The id of the object named name in the map at path, once it is there;
	// zt::BADID when it is not there within wait.
	uint32_t waitFor(const char* path, const std::string& name,
		std::chrono::milliseconds wait = std::chrono::seconds(10))
	{
		uint32_t id = zt::BADID;
		eventually(
			[&]() -> bool {
				for (const zt::message& item : items(path))
					if (item.get<std::string>(zt::OBJ_NAME) == name)
						id = item.get<uint32_t>(zt::OBJ_ID);
				return id != zt::BADID;
			},
			wait, std::chrono::milliseconds(100));
		return id;
	}
	std::set<std::string> names(const char* path)
	{
		std::set<std::string> out;
		for (const zt::message& item : items(path))
			out.insert(item.get<std::string>(zt::OBJ_NAME));
		return out;
	}
};

}  // namespace wardex::test
