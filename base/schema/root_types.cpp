// The nameless root, "Base Object" and "Object List": the fields every object,
// every ordered object and every list of objects carries.
#include "base/object/registry.h"
#include "base/schema/registration.h"

void registerRootTypes(ObjectBase& reg)
{
	ObjectInterface* root = reg.registerType([] { return new BaseObject; }, nullptr, NO_TYPE_NUMBER, nullptr,
		TypeIndex::Root);
	root->addNumber("sys-id", &BaseObject::id, 0xfe0001);
	root->addString("sys-name", &BaseObject::name, 0xfe0010);

	ObjectInterface* ordered = reg.registerType([] { return new OrderedObject; }, root, NO_TYPE_NUMBER, "Base Object",
		TypeIndex::BaseObject);
	ordered->addNumber("sys-nextID", &OrderedObject::nextId, 0xfe0005, PROP_U32, nullptr, PROP_FLAG_INTERNAL);

	ObjectInterface* list = reg.registerType([] { return new ObjectList; }, root, typeNumberOf(TypeIndex::ObjectList),
		"Object List", TypeIndex::ObjectList);
	list->addString("type", &ObjectList::type, 0x1007d0);
	list->addBool("ordered", &ObjectList::ordered, 0x1007d1);
}
