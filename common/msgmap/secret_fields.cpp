/*
 * Collects the keys of a type's secret properties from the object registry, then overwrites those
 * values in a message according to the kind each has there.
 */
#include "common/msgmap/secret_fields.h"

#include "base/object/interface.h"
#include "base/object/registry.h"

std::vector<uint32_t> secretFieldKeys(const std::string& typeName)
{
	std::vector<uint32_t> keys;
	// With no current registry the list is empty, as for an unknown type.
	ObjectBase* registry = ObjectBase::current();
	const ObjectInterface* iface = registry ? registry->byName(typeName) : nullptr;
	if (!iface)
		return keys;
	for (const auto& p : iface->properties())
		if (p->secret && p->kind != MsgKind::None)
			keys.push_back(p->key);
	return keys;
}

void blankFieldKeys(zt::message& m, const std::vector<uint32_t>& keys)
{
	for (uint32_t key : keys) {
		auto kind = m.kind(key);
		// A key the message lacks is skipped, so blanking adds no field.
		if (!kind)
			continue;
		// The empty value matches the kind found, so the field stays present with its kind
		// unchanged.
		switch (*kind) {
		case zt::FieldKind::String:
			m.insert(key, std::string());
			break;
		case zt::FieldKind::Raw:
			m.insert(key, zt::Raw{});
			break;
		case zt::FieldKind::StringArray:
			m.insert_vector(key, std::vector<std::string>{});
			break;
		default:
			break;
		}
	}
}
