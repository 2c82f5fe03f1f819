// The generic handlers a stand-in router offers for mirroring: an object list
// at [60, 1] (get-all, get, set, add, remove, count, with notifications) and a
// set of values at [60, 2] (get and set, with notifications).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/courier/handler.h"

namespace talmord {

constexpr uint32_t kGenericService = 60;
constexpr uint32_t kObjectList = 1;
constexpr uint32_t kValues = 2;

class ObjectListHandler : public zt::Handler {
public:
	// One object per name, ids from 1, each with OBJ_NAME.
	explicit ObjectListHandler(const std::vector<std::string>& names);

	zt::message cmdGetAll(const zt::message& request, uint32_t start, uint32_t count) override;
	zt::message cmdGetObj(const zt::message& request, uint32_t id) override;
	zt::message cmdSetObj(const zt::message& request, uint32_t id) override;
	zt::message cmdAddObj(const zt::message& request) override;
	zt::message cmdRemoveObj(const zt::message& request, uint32_t id) override;
	uint32_t objectCount() override { return uint32_t(objects_.size()); }

private:
	void notifyItem(const zt::message& item);

	std::map<uint32_t, zt::message> objects_;
	uint32_t lastId_ = 0;
};

class ValuesHandler : public zt::Handler {
public:
	explicit ValuesHandler(std::string name);
	zt::message cmdGet(const zt::message& request) override;
	zt::message cmdSet(const zt::message& request) override;

private:
	zt::message values_;
};

}  // namespace talmord
