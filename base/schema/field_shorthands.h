// Short forms the type registrations use in their field tables.
#pragma once

#include <cstdint>

#include "base/convert/factories.h"
#include "base/enum/enums.h"
#include "base/object/values.h"

namespace schema_fields {

constexpr uint32_t STATUS = PROP_FLAG_STATUS;

// A field whose value is one entry of an enumeration, shown by its name.
inline IConvertor* selection(EnumId id) { return newSelectionConvertor(enumeration(id)); }

}  // namespace schema_fields
