// Helpers shared by the scalar convertors (numbers, texts, bytes, ids,
// colours, embedded objects; made through factories.h) and by the other
// convertors: a scanf-like number reader, fraction texts, object dumps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/object/values.h"

class BaseObject;

// The fraction of steps below unit (a power of ten) with as many digits as the
// unit has zeros: ".5" for 5 of 10, ".050" for 50 of 1000; "" for unit 1.
std::string fractionText(uint64_t steps, uint64_t unit);

// Reads text the way sscanf reads pattern, for patterns made of "%u", "%Nu"
// (at most N characters) and literal characters, a blank matching any run of
// white space. A number skips leading white space and takes one sign ('-'
// negates modulo 2^32), as "%u" does; a number that does not fit 32 bits ends
// the reading, where sscanf would store an undefined value. Returns how many
// numbers were stored into out, in order; characters after the pattern are
// not looked at.
int scanNumbers(std::string_view text, std::string_view pattern, std::span<uint32_t> out);

// The debug dump of an object: one line per field whose text differs from
// the type's prototype, "name=value", indented by the nesting depth.
std::string dumpObject(const BaseObject* object);
