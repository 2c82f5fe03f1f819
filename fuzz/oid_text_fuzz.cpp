// OID texts as users and imported files write them: any bytes, parsed with
// and without a small MIB tree. A text that parses must write back (with
// names) into a text that parses to the same OID; none may hold more than
// 128 components.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/convert/oid.h"
#include <map>

#include "base/schema/common.h"
#include "base/schema/rule_types.h"

namespace {

class NodeList : public PlainObjectList {
public:
	BaseObject* find(uint32_t id) const override
	{
		auto it = nodes.find(id);
		return it == nodes.end() ? nullptr : it->second.get();
	}
	BaseObject* next(const BaseObject* element) const override
	{
		auto it = element ? nodes.upper_bound(element->id) : nodes.begin();
		return it == nodes.end() ? nullptr : it->second.get();
	}
	std::map<uint32_t, ref<MibNode>> nodes;
};

// iso(1).org(3).dod(6).internet(1) with mgmt(2) and private(4) below internet.
struct Tree {
	Tree()
	{
		struct Node {
			uint32_t id, parent, oid;
			const char* name;
		} nodes[] = {{1, BADID, 1, "iso"}, {2, 1, 3, "org"}, {3, 2, 6, "dod"}, {4, 3, 1, "internet"}, {5, 4, 2, "mgmt"},
			{6, 4, 4, "private"}};
		for (const Node& n : nodes) {
			ref<MibNode> node(new MibNode);
			node->id = n.id;
			node->name = n.name;
			node->parentID = n.parent;
			node->oid = n.oid;
			list->nodes[n.id] = node;
		}
		for (const Node& n : nodes)
			if (n.parent != BADID)
				list->nodes[n.parent]->childrenIDs.push_back(n.id);
	}
	Common common;
	ref<NodeList> list{new NodeList};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static Tree tree;
	std::string_view text(reinterpret_cast<const char*>(data), size);
	for (PlainObjectList* nodes :
		{static_cast<PlainObjectList*>(nullptr), static_cast<PlainObjectList*>(tree.list.get())}) {
		std::vector<uint32_t> oid;
		if (!parseOid(text, oid, nodes))
			continue;
		if (oid.size() > kMaxOidComponents)
			abort();
		std::vector<uint32_t> again;
		if (!parseOid(oidToText(oid, nodes), again, nodes) || again != oid)
			abort();
	}
	return 0;
}
