// Lists of numbers (ids, addresses, kinds) as the server keeps them: small
// vectors searched from the front.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

inline bool listContains(const std::vector<uint32_t>& list, uint32_t value)
{
	return std::find(list.begin(), list.end(), value) != list.end();
}
