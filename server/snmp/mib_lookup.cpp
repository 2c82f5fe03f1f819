// MIB nodes by OID.
#include "server/snmp/mib_lookup.h"

#include "base/object/base_object.h"
#include "base/schema/rule_types.h"

BaseObject* mibChildByNumber(PlainObjectList& nodes, const BaseObject* node, uint32_t number)
{
	if (!node) {
		// Top nodes are in no parent's childrenIDs, so they are found by walking the whole list
		// for a parentID of BADID.
		for (BaseObject* o = nodes.next(nullptr); o; o = nodes.next(o)) {
			auto* top = dynamic_cast<MibNode*>(o);
			if (top && top->parentID == BADID && top->oid == number)
				return top;
		}
		return nullptr;
	}
	auto* parent = dynamic_cast<const MibNode*>(node);
	if (!parent)
		return nullptr;
	for (uint32_t id : parent->childrenIDs) {
		// An id that finds no MibNode is passed over, and the search goes on with the next child.
		auto* child = dynamic_cast<MibNode*>(nodes.find(id));
		if (child && child->oid == number)
			return child;
	}
	return nullptr;
}

BaseObject* mibNodeForOid(PlainObjectList& nodes, const std::vector<uint32_t>& oid)
{
	BaseObject* found = nullptr;
	const BaseObject* at = nullptr;
	for (uint32_t component : oid) {
		BaseObject* next = mibChildByNumber(nodes, at, component);
		if (!next)
			break;
		auto* node = static_cast<MibNode*>(next);
		// Only an accessible node moves found, while the walk goes on below it: for {1, 3, 7} with
		// 3 accessible and no child 7, the loop breaks at 7 and 3 is the answer.
		if (node->access != 0 && node->access != BADID)
			found = node;
		at = next;
	}
	return found;
}
