// The in-memory row store and the process's install point for the store the
// maps write to. Without an installed store rows are discarded.
#include "common/msgmap/row_store.h"

namespace {

ObjectRowStore* installedStore = nullptr;  // not owned

}  // namespace

void MemoryRowStore::writeRow(uint32_t id, std::string flattened)
{
	stores_++;
	rows_[id] = std::move(flattened);
}

void MemoryRowStore::deleteRow(uint32_t id)
{
	deletes_++;
	rows_.erase(id);
}

zt::message MemoryRowStore::row(uint32_t id) const
{
	zt::message m;
	auto it = rows_.find(id);
	if (it == rows_.end() || m.parse(it->second) != zt::ParseError::None)
		return {};
	return m;
}

void MemoryRowStore::forEach(const std::function<void(uint32_t id, const zt::message& row)>& fn) const
{
	for (const auto& [id, flattened] : rows_) {
		zt::message m;
		if (m.parse(flattened) == zt::ParseError::None)
			fn(id, m);
	}
}

void setObjectRowStore(ObjectRowStore* store) { installedStore = store; }
ObjectRowStore* objectRowStore() { return installedStore; }

ObjectRowStore& rowStore()
{
	class Discarding : public ObjectRowStore {
		void writeRow(uint32_t, std::string) override {}
		void deleteRow(uint32_t) override {}
	};
	static Discarding discarding;
	return installedStore ? *installedStore : discarding;
}
