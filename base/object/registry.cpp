/*
 * Keeps the interfaces of one set-up in a single owning vector and finds them through side tables
 * of plain pointers. registerType fills the vector and, when given an index, the array behind
 * at(). The name maps are filled by enterName alone, so a type without that call is found only by
 * place or number.
 */
#include "base/object/registry.h"

namespace {
ObjectBase* currentBase = nullptr;
}

ObjectBase::ObjectBase()
{
	WDX_ASSERT(currentBase == nullptr);
	currentBase = this;
}

ObjectBase::~ObjectBase()
{
	// Convertors hold enumerations and enumerations hold objects: drop the
	// interfaces (and with them the properties) newest first, then the rest.
	while (!owned_.empty())
		owned_.pop_back();
	enumerations_.clear();
	currentBase = nullptr;
}

ObjectBase* ObjectBase::current() { return currentBase; }

ObjectInterface* ObjectBase::registerType(ObjectFactory factory, const ObjectInterface* parent, uint32_t number,
	const char* name, std::optional<TypeIndex> index)
{
	owned_.push_back(std::make_unique<ObjectInterface>(std::move(factory), parent, number, name));
	ObjectInterface* iface = owned_.back().get();
	if (index) {
		// Each place is filled once; a second type there would hide the first from at().
		WDX_ASSERT(byIndex_[size_t(*index)] == nullptr);
		byIndex_[size_t(*index)] = iface;
	}
	return iface;
}

void ObjectBase::enterName(ObjectInterface* iface)
{
	WDX_ASSERT(!typeToIface_.count(iface->name()));
	typeToIface_[iface->name()] = iface;
	WDX_ASSERT(!strippedTypeToIface_.count(iface->strippedName()));
	strippedTypeToIface_[iface->strippedName()] = iface;
}

const ObjectInterface* ObjectBase::byName(const std::string& name) const
{
	auto it = typeToIface_.find(name);
	return it == typeToIface_.end() ? nullptr : it->second;
}

const ObjectInterface* ObjectBase::byStrippedName(const std::string& stripped) const
{
	auto it = strippedTypeToIface_.find(stripped);
	return it == strippedTypeToIface_.end() ? nullptr : it->second;
}

const ObjectInterface* ObjectBase::byNumber(uint32_t number) const
{
	// Types without a number share this value, so a search would return whichever was registered
	// first.
	if (number == NO_TYPE_NUMBER)
		return nullptr;
	for (const auto& iface : owned_)
		if (iface->number() == number)
			return iface.get();
	return nullptr;
}
