// The names of the numbers that pick a kind the server knows but that no
// selection lists: a Probe's typeID (what it checks), a Notification's
// typeID (what it does) and its mail's TLS mode; and how the values of a
// field made of other numbers read (a Notification's statusList). The field reference prints them beside the field,
// so that an operator who sets one need not read the server to learn them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KindName {
	uint32_t value;
	const char* name;
};

// The named values of a type's field ("Probe", "typeID"); empty for a field
// that is not such a kind.
const std::vector<KindName>& kindNames(const std::string& type, const std::string& field);

// How a value of a type's field reads when it is made of other numbers;
// null for other fields.
const char* fieldMeaning(const std::string& type, const std::string& field);
