// schema_dump: the field reference of the object store. It prints every
// registered type, one block per type (its map's bus path, whether it is
// stored) and one line per field (name, message id, type code, flags,
// convertor, default text; the values of a selection or of a kind number,
// such as a probe's typeID, with their names, and how the values of a field
// made of other numbers read).
// `schema_dump TYPE` prints one type, named in any case; `schema_dump
// --map-table` prints the bus path of every map as a markdown table, the one
// the reference page carries.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/convert/selection_convertor.h"
#include "base/enum/kind_names.h"
#include "base/object/interface.h"
#include "base/object/registry.h"
#include "base/schema/common.h"

namespace {

const char* codeName(uint32_t code)
{
	switch (code) {
	case PROP_BOOL:
		return "PROP_BOOL";
	case PROP_U32:
		return "PROP_U32";
	case PROP_U64:
		return "PROP_U64";
	case PROP_STRING:
		return "PROP_STRING";
	case PROP_RAW:
		return "PROP_RAW";
	case PROP_U32_LIST:
		return "PROP_U32_LIST";
	case PROP_U64_LIST:
		return "PROP_U64_LIST";
	case PROP_STRING_LIST:
		return "PROP_STRING_LIST";
	case PROP_ID:
		return "PROP_ID";
	case PROP_COLOR:
		return "PROP_COLOR";
	case PROP_DATE:
		return "PROP_DATE";
	case PROP_NONE:
		return "PROP_NONE";
	case PROP_IP:
		return "PROP_IP";
	case PROP_IP_RANGE:
		return "PROP_IP_RANGE";
	case PROP_IP_LIST:
		return "PROP_IP_LIST";
	case PROP_OBJECT:
		return "PROP_OBJECT";
	case PROP_OBJECT_LIST:
		return "PROP_OBJECT_LIST";
	case PROP_IP6:
		return "PROP_IP6";
	default:
		return "?";
	}
}

const char* kindName(MsgKind kind)
{
	static const char* names[] = {"-", "u32", "u64", "bool", "string", "raw", "be32", "addr6", "u32[]", "be32[]",
		"string[]"};
	return names[size_t(kind)];
}

// "    values 0 \"unknown\", 1 \"up\", ..." for a selection over a fixed list
// (quoted: some names hold commas).
void dumpChoices(const std::string& type, const std::string& field, const IConvertor* convertor)
{
	std::string line = "    values";
	const char* separator = " ";
	auto add = [&](uint32_t value, const std::string& name) {
		line += separator + std::to_string(value) + " \"" + name + "\"";
		separator = ", ";
	};
	auto* selection = dynamic_cast<const SelectionConvertor*>(convertor);
	PlainObjectList* list = selection ? selection->choiceList() : nullptr;
	if (list)
		for (BaseObject* e = list->next(nullptr); e; e = list->next(e))
			add(e->id, e->name);
	for (const KindName& kind : kindNames(type, field))
		add(kind.value, kind.name);
	if (*separator == ',')
		std::printf("%s\n", line.c_str());
}

void dump(size_t k, const ObjectInterface& t)
{
	const BaseObject* proto = t.prototype();
	std::string map = t.number() == NO_TYPE_NUMBER
		? "none"
		: "[" + std::to_string(SERVER_NUMBER) + ", " + std::to_string(t.number()) + "]";
	std::printf("[%zu] \"%s\" map %s stored %s fields %zu\n", k, t.name().empty() ? "(root)" : t.name().c_str(),
		map.c_str(), proto->isStored() ? "yes" : "no", t.properties().size());
	for (const auto& p : t.properties()) {
		std::string id = p->kind == MsgKind::None ? "-" : [&] {
			char b[16];
			std::snprintf(b, sizeof b, "0x%X", p->key);
			return std::string(b);
		}();
		std::printf("  %-28s %-9s %-16s %-8s flags 0x%-8X%s convertor \"%s\" default \"%s\"\n", p->name.c_str(),
			id.c_str(), codeName(p->type), kindName(p->kind), p->flags, p->secret ? " secret" : "",
			p->convertor ? p->convertor->describe().c_str() : "", p->text(proto, true).c_str());
		dumpChoices(t.name(), p->name, p->convertor.get());
		if (const char* meaning = fieldMeaning(t.name(), p->name))
			std::printf("    meaning: %s\n", meaning);
	}
}

// "| `[103, 15]` | Device | yes |", one row per map, in path order.
void dumpMapTable(const std::vector<std::unique_ptr<ObjectInterface>>& all)
{
	std::vector<const ObjectInterface*> maps;
	for (const auto& t : all)
		if (t->number() != NO_TYPE_NUMBER)
			maps.push_back(t.get());
	std::stable_sort(maps.begin(), maps.end(),
		[](const ObjectInterface* a, const ObjectInterface* b) { return a->number() < b->number(); });
	std::printf("| path | objects | stored |\n|---|---|---|\n");
	for (const ObjectInterface* t : maps)
		std::printf("| `[%u, %u]` | %s | %s |\n", SERVER_NUMBER, t->number(), t->name().c_str(),
			t->prototype()->isStored() ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
		std::fputs("usage: schema_dump [TYPE | --map-table]\n"
				   "Prints every type of the object store with its fields, or only TYPE\n"
				   "(a type name such as Device, in any case); --map-table prints each map's\n"
				   "bus path and object type as a markdown table.\n",
			argc > 2 ? stderr : stdout);
		return argc > 2 ? 2 : 0;
	}
	Common common;
	const auto& all = common.registry().all();
	if (argc == 2 && std::strcmp(argv[1], "--map-table") == 0) {
		dumpMapTable(all);
		return 0;
	}
	bool found = false;
	for (size_t k = 0; k < all.size(); k++) {
		if (argc == 2 && ::strcasecmp(all[k]->name().c_str(), argv[1]) != 0)
			continue;
		dump(k, *all[k]);
		found = true;
	}
	if (!found) {
		std::fprintf(stderr, "schema_dump: no type named '%s'\n", argv[1]);
		return 1;
	}
	return 0;
}
