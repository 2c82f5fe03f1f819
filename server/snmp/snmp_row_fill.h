// How a varbind of an SNMP table becomes part of a row object: the row's key
// fields decoded from its index, and a column's value stored into its field;
// and what the stored values weigh.
// The fields are found by their registry names, as the table descriptions
// give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/maps/snmp_table_map.h"
#include "platform/courier/message.h"

class SnmpObject;

// Decodes index (the OID components after base OID and column) into the
// row's key fields, in the description's order, each taking components from
// the front. A part that cannot be read (a byte component of 256 or more,
// too few components for a fixed-length OID) is left unset.
void fillRowIndex(const SnmpTableDesc& table, SnmpObject& row, const std::vector<uint32_t>& index);

// Stores the varbind's value into column's field of row. False for a column
// whose kind the refresher cannot store (the row is left as it was).
bool storeColumnValue(SnmpObject& row, const SnmpColumn& column, const zt::message& varbind);

// The bytes the row's value columns hold as stored (a text's length, an
// OID's components of 4 bytes, a number's width), whatever pass stored them.
size_t rowValueBytes(const SnmpTableDesc& table, SnmpObject& row);
