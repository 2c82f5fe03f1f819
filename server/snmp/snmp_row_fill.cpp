// Index decoding and value storing of SNMP table rows.
#include "server/snmp/snmp_row_fill.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

#include "base/object/interface.h"
#include "base/schema/snmp_types.h"
#include "platform/wire/talmord_wire.h"

namespace {

using Components = std::vector<uint32_t>;

// The value of a field as stored in the object, when its storage is T.
template <class T>
T* slot(SnmpObject& row, const ObjectProperty& field);

// The slot() specializations tie a C++ storage type to the field kinds that use it, and give null
// for other kinds. The storing functions below rely on that null to leave a field of unsuitable
// storage alone instead of writing through a wrongly typed pointer.
template <>
uint32_t* slot(SnmpObject& row, const ObjectProperty& field)
{
	return field.kind == MsgKind::U32 || field.kind == MsgKind::Be32 ? static_cast<uint32_t*>(field.valueIn(&row))
																	 : nullptr;
}
template <>
uint64_t* slot(SnmpObject& row, const ObjectProperty& field)
{
	return field.kind == MsgKind::U64 ? static_cast<uint64_t*>(field.valueIn(&row)) : nullptr;
}
template <>
std::string* slot(SnmpObject& row, const ObjectProperty& field)
{
	return field.kind == MsgKind::String || field.kind == MsgKind::Raw ? static_cast<std::string*>(field.valueIn(&row))
																	   : nullptr;
}
template <>
Components* slot(SnmpObject& row, const ObjectProperty& field)
{
	return field.kind == MsgKind::U32Array ? static_cast<Components*>(field.valueIn(&row)) : nullptr;
}

// A number goes into a 32-bit field as it is, into a 64-bit one as its low half.
void storeNumber(SnmpObject& row, const ObjectProperty& field, uint64_t value)
{
	// A 64-bit value in a 32-bit field keeps its low half: 4294967301 becomes 5.
	if (uint32_t* small = slot<uint32_t>(row, field))
		*small = uint32_t(value);
	else if (uint64_t* wide = slot<uint64_t>(row, field))
		*wide = value;
}

template <class T>
void store(SnmpObject& row, const ObjectProperty& field, T value)
{
	if (T* target = slot<T>(row, field))
		*target = std::move(value);
}

// Takes count components from the front of rest (fewer when fewer remain).
Components take(Components& rest, size_t count)
{
	// The limit keeps the iterators inside rest when an index is shorter than its description
	// says.
	count = std::min(count, rest.size());
	Components taken(rest.begin(), rest.begin() + long(count));
	rest.erase(rest.begin(), rest.begin() + long(count));
	return taken;
}

// The components of a part of kind OCTET STRING or OID: a fixed length, or
// a length component first.
Components takeSized(Components& rest, uint32_t fixedLength)
{
	if (fixedLength != kNoFixedLength)
		return take(rest, fixedLength);
	if (rest.empty())
		return {};
	// With rest {3,97,98,99,7} the 3 is dropped, {97,98,99} is returned and {7} stays for the next
	// part. A length larger than what remains yields just what remains.
	uint32_t length = rest.front();
	rest.erase(rest.begin());
	return take(rest, length);
}

}  // namespace

void fillRowIndex(const SnmpTableDesc& table, SnmpObject& row, const Components& index)
{
	const ObjectInterface* type = row.getInterface();
	// A working copy that the parts use up from the front. Each part handled takes its components
	// even when its field is missing or its value is rejected, because otherwise the following
	// parts would decode from the wrong place.
	Components rest = index;
	for (const SnmpColumn& part : table.indexParts()) {
		const ObjectProperty* field = type->findProperty(part.field);
		switch (part.kind) {
		case SNMP_INTEGER:
		case SNMP_COUNTER32:
		case SNMP_GAUGE32:
		case SNMP_TIME_TICKS:
		case SNMP_UNSIGNED32: {
			Components one = take(rest, 1);
			// An index that has run out leaves the field unset rather than storing 0.
			if (field && !one.empty())
				storeNumber(row, *field, one[0]);
			break;
		}
		case SNMP_OCTET_STRING: {
			Components bytes = takeSized(rest, part.fixedLength);
			std::string text;
			// A component above 255 is no byte, and char() would cut it to a wrong one, so the
			// whole text is then dropped.
			bool fits = true;
			for (uint32_t b : bytes) {
				fits = fits && b < 256;
				text += char(b);
			}
			if (field && fits)
				store(row, *field, text);
			break;
		}
		case SNMP_OID: {
			Components oid = takeSized(rest, part.fixedLength);
			// A fixed-length OID is stored only when complete; one with a length component is
			// stored with whatever was there.
			if (field && (part.fixedLength == kNoFixedLength || oid.size() == part.fixedLength))
				store(row, *field, oid);
			break;
		}
		case SNMP_IP_ADDRESS: {
			// The first component is the address's first byte: in network
			// order it is the lowest byte in memory.
			Components bytes = take(rest, 4);
			// Bytes are shifted in from the left: 10, 0, 0, 1 gives 0x0a000001, which htonl then
			// turns into the order the field keeps.
			uint32_t hostOrder = 0;
			bool fits = true;
			for (uint32_t b : bytes) {
				fits = fits && b < 256;
				hostOrder = (hostOrder << 8) | (b & 0xff);
			}
			hostOrder <<= 8 * (4 - bytes.size());
			if (field && fits)
				store(row, *field, htonl(hostOrder));
			break;
		}
		default:
			break;
		}
	}
}

// Reads the key that belongs to the column's kind, not to the type the varbind states, so the
// caller has to know that they agree. False is also the answer when the row's class has no field
// of that name.
bool storeColumnValue(SnmpObject& row, const SnmpColumn& column, const zt::message& varbind)
{
	using namespace talmord;
	const ObjectProperty* field = row.getInterface()->findProperty(column.field);
	if (!field)
		return false;
	switch (column.kind) {
	case SNMP_INTEGER:
	case SNMP_COUNTER32:
	case SNMP_GAUGE32:
	case SNMP_TIME_TICKS:
	case SNMP_UNSIGNED32:
		storeNumber(row, *field, varbind.get<uint32_t>(kVarNumber));
		return true;
	case SNMP_OCTET_STRING:
	case SNMP_OPAQUE:
		store(row, *field, varbind.get<std::string>(kVarText));
		return true;
	case SNMP_OID:
		store(row, *field, varbind.get<Components>(kVarObjectId));
		return true;
	case SNMP_IP_ADDRESS:
		// Kept in network order as received, the same form fillRowIndex() stores for an address in
		// the index.
		store(row, *field, varbind.get<zt::Be32>(kVarAddress).value);
		return true;
	case SNMP_COUNTER64:
		storeNumber(row, *field, varbind.get<uint64_t>(kVarNumber64));
		return true;
	default:
		return false;
	}
}

// Weighs the fields as they stand, so a column that was never read still counts its number's
// width. A 4-letter text, an OID of 3 components, a 64-bit and a 32-bit number make 4 + 12 + 8 + 4
// = 28 bytes. The index is not included; SnmpRowsKept::keep() adds it.
size_t rowValueBytes(const SnmpTableDesc& table, SnmpObject& row)
{
	const ObjectInterface* type = row.getInterface();
	size_t bytes = 0;
	for (const SnmpColumn& column : table.columns()) {
		const ObjectProperty* field = type->findProperty(column.field);
		if (!field)
			continue;
		// The storage types are tried in turn, and what fits none of them counts as a 32-bit
		// number.
		if (const std::string* text = slot<std::string>(row, *field))
			bytes += text->size();
		else if (const Components* oid = slot<Components>(row, *field))
			bytes += oid->size() * sizeof(uint32_t);
		else if (slot<uint64_t>(row, *field))
			bytes += sizeof(uint64_t);
		else
			bytes += sizeof(uint32_t);
	}
	return bytes;
}
