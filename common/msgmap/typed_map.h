// TypedMsgMap<T>: the base of every map class. It turns the map's hooks into
// hooks typed on the object class T, with names of their own, and answers
// each one by the map type's MapRules unless the class has code for it.
#pragma once

#include <memory>
#include <string>

#include "base/object/check.h"
#include "base/object/interface.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/map_rules.h"
#include "platform/courier/errors.h"

// A map's name: its element type's name with "s" appended, never adjusted
// ("Address List Entry" gives "Address List Entrys").
inline std::string pluralName(const std::string& typeName) { return typeName + "s"; }

// Notification mask of the maps that notify changed fields only.
constexpr uint32_t kDeltaNotifyMask = MASK_READ | MASK_DELTA;  // 0x20007

template <class T>
class TypedMsgMap : public AMsgMap {
public:
	// Type and name from T's descriptor; order, notification mask and command permissions from rules.
	explicit TypedMsgMap(MapRules rules = {}, std::unique_ptr<zt::Allocator> ownAllocator = nullptr)
		: AMsgMap(std::move(ownAllocator)), rules_(std::move(rules))
	{
		ref<T> probe(new T());
		if (const ObjectInterface* iface = probe->getInterface()) {
			type = iface->name();
			name = pluralName(type);
		}
		ordered = rules_.ordered;
		if (rules_.deltaNotify)
			notifyMask = kDeltaNotifyMask;
		for (uint32_t command : rules_.guardedCommands)
			policies_.set_policy(command, 128);
	}

	bool logsChanges() const override { return rules_.logsChanges; }
	bool hasNotes() const override { return rules_.hasNotes; }
	bool isPersistent() const override { return rules_.persistent; }

	// Every object of the map is a T.
	T* find(uint32_t id) const override { return static_cast<T*>(AMap::find(id)); }
	// A new default T, count 0, id BADID.
	BaseObject* newObject() override { return new T(); }
	// Every field and the runtime members of T (copyTyped); an object copied onto itself is left alone.
	void copyObject(BaseObject* destination, const BaseObject* source) final
	{
		if (destination != source)
			copyTyped(static_cast<T*>(destination), static_cast<const T*>(source));
	}

	// --- typed hooks; objects are borrowed, successor none for the end ---
	virtual zt::message onLoad(T* object)
	{
		return rules_.load == Rule::AsAdd ? onAdd(object, nullptr) : decide(rules_.load, "doAdd", object);
	}
	virtual zt::message onAdd(T* object, T*) { return decide(rules_.add, "doAdd", object); }
	// Decided on the changed object, not the saved copy.
	virtual zt::message onSet(T*, T* object, T*) { return decide(rules_.set, "doSet", object); }
	virtual zt::message onRemove(T* object, T*) { return decide(rules_.remove, "doRemove", object); }
	virtual zt::message onMove(T* object, T*, T*) { return decide(rules_.move, "doMove", object); }
	// "doCmd <object> cmd:<command in decimal> not implemented"
	virtual zt::message onCommand(T* object, uint32_t command, const zt::message&)
	{
		return zt::failedMsg(
			objectError(this, "doCmd " + object->describe() + " cmd:" + std::to_string(command) + " not implemented"));
	}
	virtual void onAdded(T*) {}
	virtual void onRemoved(T*) {}

	// --- the untyped hooks, answered by the typed ones ---
	zt::message doAddFromStore(BaseObject* object) final { return onLoad(typed(object)); }
	zt::message doAdd(BaseObject* object, BaseObject* successor) final
	{
		return onAdd(typed(object), typed(successor));
	}
	zt::message doSet(BaseObject* savedCopy, BaseObject* object, BaseObject* successor) final
	{
		return onSet(typed(savedCopy), typed(object), typed(successor));
	}
	zt::message doRemove(BaseObject* object, BaseObject* successor) final
	{
		return onRemove(typed(object), typed(successor));
	}
	zt::message doMove(BaseObject* object, BaseObject* oldSuccessor, BaseObject* newSuccessor) final
	{
		return onMove(typed(object), typed(oldSuccessor), typed(newSuccessor));
	}
	zt::message doCmd(BaseObject* object, uint32_t command, const zt::message& request) final
	{
		return onCommand(typed(object), command, request);
	}
	void afterAdd(BaseObject* object) final { onAdded(typed(object)); }
	void afterRemove(BaseObject* object) final { onRemoved(typed(object)); }

	const MapRules& rules() const { return rules_; }

protected:
	// A class whose objects carry members that copyFrom leaves out extends this.
	virtual void copyTyped(T* destination, const T* source) { destination->copyFrom(*source); }
	static zt::message accept() { return {}; }
	// The answer of rule for object; hook names the refusal.
	zt::message decide(Rule rule, const char* hook, const T* object) const
	{
		switch (rule) {
		case Rule::Accept:
			return accept();
		case Rule::UniqueName:
			return refuseDuplicateName(*this, object->name, object->id);
		case Rule::NotBuiltin:
			return rules_.isBuiltin && rules_.isBuiltin(object) ? zt::failedMsg(kBuiltinText) : accept();
		case Rule::Refuse:
		case Rule::AsAdd:
			break;
		}
		return zt::failedMsg(objectError(this, std::string(hook) + " " + object->describe() + " not implemented"));
	}
	// A rule's refusal is its reason alone; only the maps' default refusals
	// (a hook or command not implemented) name the map first.
	static zt::message refuseText(const std::string& reason) { return zt::failedMsg(reason); }

private:
	// Objects reaching a typed map's hooks are of its class (or none).
	static T* typed(BaseObject* object) { return static_cast<T*>(object); }

	MapRules rules_;
};
