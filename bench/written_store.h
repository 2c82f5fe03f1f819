// Objects of one type written straight into a store's objs table, each row
// the one the server writes for a new object of that type with a name of its
// own: a large store of one kind, made in seconds where the bus takes minutes.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Appends count objects of the type numbered type to the objs table of the
// store at dbPath (one the server has laid out), named "<type name> <i>",
// with ids after the table's highest, in one transaction. False when the
// store cannot be read or written.
bool writeNamedObjects(const std::string& dbPath, uint32_t type, uint32_t count);

}  // namespace bench
