// SNMP values written the way their MIB node describes them (display hint,
// enumeration, signedness), and MibNodeView, the read-only view of a "Mib
// Node" object's fields that this and the OID texts need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BaseObject;

// The syntax codes of a "Mib Node" type field that the convertors act on.
enum MibSyntax : uint32_t {
	MIB_OCTET_STRING = 2,  // value storage std::string
	MIB_INTEGER = 3,       // signed
	MIB_INTEGER32 = 16,    // signed
};

// Reads a "Mib Node" through its type's descriptor, by field name, so that
// nothing here depends on the schema class. A field the object does not have
// (or has with another type code) reads as empty, 0 or BADID.
class MibNodeView {
public:
	explicit MibNodeView(const BaseObject* node) : node_(node) {}

	const std::string& name() const;
	uint32_t parentId() const;
	const std::vector<uint32_t>& childrenIds() const;
	uint32_t oid() const;  // the node's last OID component
	uint32_t type() const;
	const std::string& hint() const;
	const std::vector<uint32_t>& enumIds() const;
	const std::vector<std::string>& enumStrings() const;

private:
	template <class T>
	const T* field(const char* fieldName) const;

	const BaseObject* node_;
};
