// The in-memory row store.
#include "common/msgmap/row_store.h"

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

// Calls fn(id, row) for every row that parses, in ascending id; a row that
// does not parse is skipped.
void MemoryRowStore::forEach(const std::function<void(uint32_t id, const zt::message& row)>& fn) const
{
	for (const auto& [id, flattened] : rows_) {
		zt::message m;
		if (m.parse(flattened) == zt::ParseError::None)
			fn(id, m);
	}
}
