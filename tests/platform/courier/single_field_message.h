// A message of one u32 field: the smallest message that is not empty, which
// the message tests nest and compare.
#pragma once

#include <cstdint>

#include "platform/courier/message.h"

namespace wardex::test {

inline zt::message u32At(uint32_t key, uint32_t value)
{
	zt::message m;
	m.insert(key, value);
	return m;
}

}  // namespace wardex::test
