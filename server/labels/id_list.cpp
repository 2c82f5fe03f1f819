// Short id lists kept in themselves while they hold one id.
#include "server/labels/id_list.h"

#include <algorithm>

IdList::IdList(const std::vector<uint32_t>& ids)
{
	if (ids.size() <= 1) {
		count_ = uint32_t(ids.size());
		one_ = ids.empty() ? 0 : ids.front();
		return;
	}
	many_ = std::make_unique<std::vector<uint32_t>>(ids);
}

bool IdList::operator==(const IdList& other) const
{
	// Compares the ids, not where they are kept: a heap list that shrank to one id equals the same
	// id held inline.
	std::span<const uint32_t> mine = ids(), theirs = other.ids();
	return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end());
}

std::vector<uint32_t>& IdList::spill()
{
	if (!many_) {
		many_ = std::make_unique<std::vector<uint32_t>>(ids().begin(), ids().end());
		// From here ids() reads many_, so the inline count is cleared.
		count_ = 0;
	}
	return *many_;
}

void IdList::insertSorted(uint32_t id)
{
	if (!many_ && count_ == 0) {
		one_ = id;
		count_ = 1;
		return;
	}
	std::span<const uint32_t> now = ids();
	auto at = std::lower_bound(now.begin(), now.end(), id);
	if (at != now.end() && *at == id)
		return;
	// The place is carried over as an offset because spill() may move the list to the heap: 3 into
	// {5} gives offset 0, then {3, 5}.
	std::vector<uint32_t>& list = spill();
	list.insert(list.begin() + (at - now.begin()), id);
}

void IdList::eraseSorted(uint32_t id)
{
	// A list once on the heap stays there, even when erasing empties it.
	if (!many_) {
		if (count_ == 1 && one_ == id)
			count_ = 0;
		return;
	}
	auto at = std::lower_bound(many_->begin(), many_->end(), id);
	if (at != many_->end() && *at == id)
		many_->erase(at);
}

void IdList::appendUnlessLast(uint32_t id)
{
	std::span<const uint32_t> now = ids();
	// Only the last id is compared, so 4, 7, 4 keeps both 4s.
	if (!now.empty() && now.back() == id)
		return;
	if (!many_ && count_ == 0) {
		one_ = id;
		count_ = 1;
		return;
	}
	spill().push_back(id);
}
