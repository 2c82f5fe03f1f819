// schema_dump: prints the whole registered schema, one block per type and one
// line per field (name, id, type code, flags, convertor, default text), so a
// reviewer can hold it against the schema tables. `schema_dump TYPE` prints
// one type only.
#include <cstdio>
#include <string>

#include "base/object/interface.h"
#include "base/schema/common.h"

namespace {

// A code without a case here prints as "?", so the dump goes on past it.
const char* codeName(uint32_t code)
{
	switch (code) {
	case PROP_BOOL: return "PROP_BOOL";
	case PROP_U32: return "PROP_U32";
	case PROP_U64: return "PROP_U64";
	case PROP_STRING: return "PROP_STRING";
	case PROP_RAW: return "PROP_RAW";
	case PROP_U32_LIST: return "PROP_U32_LIST";
	case PROP_U64_LIST: return "PROP_U64_LIST";
	case PROP_STRING_LIST: return "PROP_STRING_LIST";
	case PROP_ID: return "PROP_ID";
	case PROP_COLOR: return "PROP_COLOR";
	case PROP_DATE: return "PROP_DATE";
	case PROP_NONE: return "PROP_NONE";
	case PROP_IP: return "PROP_IP";
	case PROP_IP_RANGE: return "PROP_IP_RANGE";
	case PROP_IP_LIST: return "PROP_IP_LIST";
	case PROP_OBJECT: return "PROP_OBJECT";
	case PROP_OBJECT_LIST: return "PROP_OBJECT_LIST";
	case PROP_IP6: return "PROP_IP6";
	default: return "?";
	}
}

const char* kindName(MsgKind kind)
{
	// Indexed by the kind's numeric value with no range check: the names must keep the order of
	// MsgKind, and the eleven of them cover values 0 to 10.
	static const char* names[] = {"-", "u32", "u64", "bool", "string", "raw", "be32", "addr6", "u32[]", "be32[]",
		"string[]"};
	return names[size_t(kind)];
}

// The prototype supplies both the stored flag and the object from which each field's default text
// is read.
void dump(size_t k, const ObjectInterface& t)
{
	const BaseObject* proto = t.prototype();
	std::printf("[%zu] \"%s\" number %s stored %s fields %zu\n", k, t.name().empty() ? "(root)" : t.name().c_str(),
		t.number() == 0xffffffff ? "none" : std::to_string(t.number()).c_str(), proto->isStored() ? "yes" : "no",
		t.properties().size());
	for (const auto& p : t.properties()) {
		// The lambda returns a std::string because its buffer ends with the call; "0x", eight
		// digits and the terminator need 11 of the 16 bytes.
		std::string id = p->kind == MsgKind::None ? "-" : [&] {
			char b[16];
			std::snprintf(b, sizeof b, "0x%X", p->key);
			return std::string(b);
		}();
		// The widths only pad, so a longer name shifts its line but is not cut.
		std::printf("  %-28s %-9s %-16s %-8s flags 0x%-8X%s convertor \"%s\" default \"%s\"\n", p->name.c_str(),
			id.c_str(), codeName(p->type), kindName(p->kind), p->flags, p->secret ? " secret" : "",
			p->convertor ? p->convertor->describe().c_str() : "", p->text(proto, true).c_str());
	}
}

}  // namespace

// Only the first argument counts, and it must equal the registered name exactly. A name that
// matches no type prints nothing and still exits with 0.
int main(int argc, char** argv)
{
	Common common;
	const auto& all = common.registry().all();
	for (size_t k = 0; k < all.size(); k++)
		if (argc < 2 || all[k]->name() == argv[1])
			dump(k, *all[k]);
	return 0;
}
