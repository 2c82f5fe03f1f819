// The password fields of an object type, blanked in the object messages sent
// to a reader without the right to see them. The keys are looked up once for
// many messages of one type (a page of a get-all, a batch of notifications).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/courier/message.h"

// The message keys of typeName's secret fields; none for a type the registry
// in force does not know.
std::vector<uint32_t> secretFieldKeys(const std::string& typeName);

// Empties the values of keys that objectMessage holds (strings become "", raw
// bytes and string lists empty).
void blankFieldKeys(zt::message& objectMessage, const std::vector<uint32_t>& keys);
