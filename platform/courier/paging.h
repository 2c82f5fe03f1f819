// Paged get-all replies: one page of objects at a time, so that one reply stays
// small. A page holds at most `limit` objects (1..1000; 0 or more than 1000
// mean 1000) and stops before the object that would take the flattened items
// past 16 KiB; OBJ_CONTINUE then names the first object not sent.
#pragma once

#include <cstdint>
#include <map>

#include "platform/courier/message.h"

namespace zt {

constexpr uint32_t kPageMaxObjects = 1000;
constexpr size_t kPageMaxBytes = 16384;

// The page size a get-all request's OBJ_LIMIT stands for.
uint32_t pageSize(uint32_t limit);

// One page of objects (by id) from start (BADID: the first). An unknown start
// is ERR_NOT_FOUND. The first object of a page is always taken, even when it
// alone passes the byte limit, so that a client following OBJ_CONTINUE always
// advances.
message getAllPage(const std::map<uint32_t, message>& objects, uint32_t start, uint32_t limit);

}  // namespace zt
