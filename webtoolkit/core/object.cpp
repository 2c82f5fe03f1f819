#include "webtoolkit/core/object.h"

#include "webtoolkit/core/text_convert.h"

namespace ovk {

bool OVKString::boolValue() const
{
	return str2bool(text_);
}

int OVKString::intValue() const
{
	return str2i(text_);
}

OVKObject* OVKMap::getProperty(int id) const
{
	auto it = values_.find(id);
	return it == values_.end() ? nullptr : it->second.get();
}

void OVKMap::setProperty(int id, OVKObject* value)
{
	if (!value) {
		removeProperty(id);
		return;
	}
	values_[id] = value;
}

void OVKMap::removeProperty(int id)
{
	auto it = values_.find(id);
	if (it == values_.end())
		return;
	// Held until the entry is gone, so a value whose destructor reaches back
	// into this map finds it consistent.
	Reference<OVKObject> held = it->second;
	values_.erase(it);
}

} // namespace ovk
