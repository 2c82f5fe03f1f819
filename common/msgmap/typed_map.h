// TypedMsgMap<T>: the layer between AMsgMap and each map class. It turns the
// map's hooks into hooks typed on the object class T, splits add, set and
// remove into an entry hook and a decision hook, and makes every decision hook
// refuse unless the map's class accepts ("doAdd <object> not implemented").
#pragma once

#include <memory>
#include <string>

#include "base/object/check.h"
#include "base/object/interface.h"
#include "common/msgmap/amsgmap.h"
#include "platform/courier/errors.h"

// A map's name: its element type's name with "s" appended, never adjusted
// ("Address List Entry" gives "Address List Entrys").
inline std::string pluralName(const std::string& typeName) { return typeName + "s"; }

template <class T>
class TypedMsgMap : public AMsgMap {
public:
	// Sets the element type and the map's name from T's descriptor (through a
	// temporary object; no prototype is kept).
	explicit TypedMsgMap(std::unique_ptr<zt::Allocator> ownAllocator = nullptr)
		: AMsgMap(std::move(ownAllocator))
	{
		ref<T> probe(new T());
		if (const ObjectInterface* iface = probe->getInterface()) {
			type = iface->name();
			name = pluralName(type);
		}
	}

	// Every object of the map is a T.
	T* find(uint32_t id) const override { return static_cast<T*>(AMap::find(id)); }
	// A new default T, count 0, id BADID.
	BaseObject* newObject() override { return new T(); }

	// --- typed hooks; objects are borrowed, successor none for the end ---
	// Loading: by default the add rule, without successor.
	virtual zt::message doAddFromStore(T* object) { return addTyped(object, nullptr); }
	virtual zt::message addTyped(T* object, T* successor) { return doAdd(object, successor); }
	virtual zt::message doAdd(T* object, T*) { return refuse("doAdd", object); }
	virtual zt::message setTyped(T* savedCopy, T* object, T* successor) { return doSet(savedCopy, object, successor); }
	// Refuses with the changed object's description, not the saved copy's.
	virtual zt::message doSet(T*, T* object, T*) { return refuse("doSet", object); }
	virtual zt::message removeTyped(T* object, T* successor) { return doRemove(object, successor); }
	virtual zt::message doRemove(T* object, T*) { return refuse("doRemove", object); }
	virtual zt::message doMove(T* object, T*, T*) { return refuse("doMove", object); }
	// "doCmd <object> cmd:<command in decimal> not implemented"
	virtual zt::message doCmd(T* object, uint32_t command, const zt::message&)
	{
		return refuseText("doCmd " + object->describe() + " cmd:" + std::to_string(command) + " not implemented");
	}
	virtual void afterAdd(T*) {}
	virtual void afterRemove(T*) {}

	// --- the AMsgMap hooks, forwarded to the typed ones ---
	zt::message doAddFromStore(BaseObject* object) final { return doAddFromStore(typed(object)); }
	zt::message doAdd(BaseObject* object, BaseObject* successor) final
	{
		return addTyped(typed(object), typed(successor));
	}
	zt::message doSet(BaseObject* savedCopy, BaseObject* object, BaseObject* successor) final
	{
		return setTyped(typed(savedCopy), typed(object), typed(successor));
	}
	zt::message doRemove(BaseObject* object, BaseObject* successor) final
	{
		return removeTyped(typed(object), typed(successor));
	}
	zt::message doMove(BaseObject* object, BaseObject* oldSuccessor, BaseObject* newSuccessor) final
	{
		return doMove(typed(object), typed(oldSuccessor), typed(newSuccessor));
	}
	zt::message doCmd(BaseObject* object, uint32_t command, const zt::message& request) final
	{
		return doCmd(typed(object), command, request);
	}
	void afterAdd(BaseObject* object) final { afterAdd(typed(object)); }
	void afterRemove(BaseObject* object) final { afterRemove(typed(object)); }

protected:
	// failedMsg(objectError(map, "<what> <object> not implemented"))
	zt::message refuse(const char* what, const T* object) const
	{
		return refuseText(std::string(what) + " " + object->describe() + " not implemented");
	}
	zt::message refuseText(const std::string& reason) const { return zt::failedMsg(objectError(this, reason)); }

private:
	// Objects reaching a typed map's hooks are of its class (or none).
	static T* typed(BaseObject* object) { return static_cast<T*>(object); }
};
