// The one table of the registered types: their sequence, numbers,
// parents, id blocks, field counts and whether they are stored, as the
// store's data and its clients rely on. Per-area schema tests take the
// counts and blocks they iterate over from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "base/object/registry.h"
#include "tests/base/schema/schema_test_support.h"

namespace wardex::test {

constexpr int kNoIdBlock = -1;   // a type without an id block of its own
constexpr int kRouterKeys = -2;  // a router type: its fields keep the router's ids

enum class Stored { Yes, No, NoMap, Special };  // Special: stored unless built in or run once

struct RegisteredType {
	size_t k;  // its place in the registry (its TypeIndex)
	const char* name;
	uint32_t number;     // kNoNumber: none
	const char* parent;  // "(root)" for the root type, "" for the root itself
	int block;           // its own fields' ids are 0x100000 + 1000 * block on
	size_t own, all;     // the fields it adds to its parent's, and all of them
	Stored stored;
};

// Every registered type, in the registry's order.
std::span<const RegisteredType> registeredTypes();
const RegisteredType& registeredType(TypeIndex index);
// The rows of the types an area's test registers, in the form its checks take.
std::vector<TypeCase> typeCases(std::initializer_list<TypeIndex> indexes);

}  // namespace wardex::test
