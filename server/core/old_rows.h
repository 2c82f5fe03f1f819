// Rows of the older object table (schema version 1): a blob of named
// attributes, each a u8 name length, the name, a big-endian u16 value length
// and the value (OldMessageDBObject writes them). Reading stops at the end or
// at the first entry that does not fit in what is left; a later entry of the
// same name replaces the earlier.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

using OldAttributes = std::map<std::string, std::string>;

OldAttributes parseOldRow(std::string_view blob);

// A number attribute: decimal text, or four little-endian bytes as the
// store writes a u32 field. None when absent or neither.
std::optional<uint32_t> oldNumber(const OldAttributes& attributes, const std::string& name);

// A u32 in the byte form the store gives a u32 field: four bytes, little-endian.
std::string oldU32(uint32_t value);
