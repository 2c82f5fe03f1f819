#include "base/enum/array_enum.h"

#include "base/enum/enums.h"
#include "base/object/check.h"
#include "base/object/registry.h"

namespace {

// The enumeration already built from table in the registry now in force, or
// the empty slot to keep a new one in.
ref<PlainObjectList>& cacheSlot(const void* table)
{
	ObjectBase* registry = ObjectBase::current();
	WDX_ASSERT(registry != nullptr);
	return registry->enumerationSlot(table);
}

}  // namespace

ArrayEnum* ArrayEnum::fromEntries(const MapEntry* table)
{
	ref<PlainObjectList>& slot = cacheSlot(table);
	if (slot)
		return static_cast<ArrayEnum*>(slot.get());
	ref<ArrayEnum> built(new ArrayEnum);
	for (const MapEntry* row = table; row->name; row++) {
		// The report names the check as crash reports and log watchers have
		// always seen it, whatever file and line it lives at now.
		if (built->find(row->id))
			assertFailed("!objs.get(a[i].id)", "ArrayEnum::ArrayEnum(const MapEntry*)", "base/enum", 51);
		built->addEntry(row->id, row->name);
	}
	slot = built.get();
	return built.get();
}

ArrayEnum* ArrayEnum::fromNames(const char* const* names)
{
	ref<PlainObjectList>& slot = cacheSlot(names);
	if (slot)
		return static_cast<ArrayEnum*>(slot.get());
	ref<ArrayEnum> built(new ArrayEnum);
	for (uint32_t index = 0; names[index]; index++)
		if (names[index][0] != '\0')
			built->addEntry(index, names[index]);
	slot = built.get();
	return built.get();
}

void ArrayEnum::addEntry(uint32_t value, const char* text)
{
	entries_.emplace(value, ref<BaseObject>(new BaseObject(value, text)));
}

BaseObject* ArrayEnum::find(uint32_t id) const
{
	auto it = entries_.find(id);
	return it == entries_.end() ? nullptr : it->second.get();
}

BaseObject* ArrayEnum::next(const BaseObject* element) const
{
	auto it = element ? entries_.upper_bound(element->id) : entries_.begin();
	return it == entries_.end() ? nullptr : it->second.get();
}

std::string snmpTypeName(uint32_t tag)
{
	BaseObject* entry = enumeration(EnumId::SnmpTypeEnum)->find(tag);
	return entry ? entry->name : "unknown";
}
