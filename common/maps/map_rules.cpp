// The rules several map classes share: unique names and the default network map.
#include "common/maps/map_classes.h"

#include "base/object/registry.h"
#include "platform/courier/errors.h"

// The empty message doubles as the accepting answer, so a hook can return this result as it
// stands.
zt::message refuseDuplicateName(const AMap& map, const std::string& name, uint32_t exceptedId)
{
	if (map.hasOtherNamed(name, exceptedId))
		return zt::failedMsg(kDuplicateNameText);
	return {};
}

uint32_t defaultNetworkMapId(const AMap& netMaps)
{
	if (const BaseObject* local = netMaps.findByName("Local"))
		return local->id;
	if (const BaseObject* first = netMaps.next(nullptr))
		return first->id;
	// An empty map still gives a number, so a result of 10 alone does not prove that a Network Map
	// with that id exists.
	return netMaps.id;
}

uint32_t defaultNetworkMapId()
{
	uint32_t number = typeInterface(TypeIndex::NetworkMap)->number();
	const AMsgMap* netMaps = findMap(number);
	return netMaps ? defaultNetworkMapId(*netMaps) : number;
}
