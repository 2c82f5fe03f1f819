// IdList: a short list of object ids (kept in ascending order by those who
// insert sorted, as given otherwise) that keeps a single id in itself and
// only longer lists on the heap. An index with an entry per object of a
// large map (most of them naming one id) then costs one node an entry
// rather than a node and a block.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class IdList {
public:
	IdList() = default;
	// ids as they are (their order kept).
	explicit IdList(const std::vector<uint32_t>& ids);
	IdList(IdList&&) noexcept = default;
	IdList& operator=(IdList&&) noexcept = default;

	std::span<const uint32_t> ids() const
	{
		return many_ ? std::span<const uint32_t>(*many_) : std::span<const uint32_t>(&one_, count_);
	}
	bool empty() const { return ids().empty(); }
	bool operator==(const IdList& other) const;

	// id at its place in ascending order, unless it is there.
	void insertSorted(uint32_t id);
	// id out of an ascending list, when it is there.
	void eraseSorted(uint32_t id);
	// id at the end, unless it is the last already.
	void appendUnlessLast(uint32_t id);

private:
	// The list as a vector, from now on on the heap.
	std::vector<uint32_t>& spill();

	uint32_t one_ = 0;
	uint32_t count_ = 0;  // 0 or 1 without many_
	std::unique_ptr<std::vector<uint32_t>> many_;
};
