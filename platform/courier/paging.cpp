/*
 * Copies one page out of an id-ordered map and names the first object left out, whose id is the
 * start of the next request.
 */
#include "platform/courier/paging.h"

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"

namespace zt {

uint32_t pageSize(uint32_t limit) { return (limit >= 1 && limit <= kPageMaxObjects) ? limit : kPageMaxObjects; }

message getAllPage(const std::map<uint32_t, message>& objects, uint32_t start, uint32_t limit)
{
	auto it = objects.begin();
	if (start != BADID) {
		it = objects.find(start);
		if (it == objects.end())
			return errorMsg(ERR_NOT_FOUND, "");
	}
	uint32_t size = pageSize(limit);
	std::vector<message> items;
	size_t bytes = 0;
	for (; it != objects.end(); ++it) {
		bytes += it->second.flatSize();
		// bytes already includes the object in hand: of two 10000-byte objects only the first is
		// sent, as 20000 passes 16384.
		if (!items.empty() && (bytes > kPageMaxBytes || items.size() == size))
			break;
		items.push_back(it->second);
	}
	message reply;
	reply.insert_vector(OBJ_ITEMS, std::move(items));
	if (it != objects.end())
		reply.insert(OBJ_CONTINUE, it->first);
	return reply;
}

}  // namespace zt
