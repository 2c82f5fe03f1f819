/*
 * Looks up, by type and field name, the names of a field's numbers or a sentence on how its values
 * read. Both lookups scan a small constant table and return the first match.
 */
#include "base/enum/kind_names.h"

#include <iterator>

namespace {

struct FieldMeaning {
	const char* type;
	const char* field;
	const char* text;
};

struct KindField {
	const char* type;
	const char* field;
	std::vector<KindName> names;
};

template <size_t N>
std::vector<KindName> listOf(const KindName (&rows)[N])
{
	return {std::begin(rows), std::end(rows)};
}

// Filled during static initialization; kindNames returns references into these rows, so they stay
// valid until the program exits.
const KindField kKindFields[] = {
	{"Probe", "typeID", listOf(kProbeKinds)},
	{"Notification", "typeID", listOf(kNotificationKinds)},
	{"Notification", "mailTlsMode", {{0, "none"}, {1, "STARTTLS"}, {2, "TLS from the first byte"}}},
};

// Fields whose values are made of other numbers.
const FieldMeaning kFieldMeanings[] = {
	{"Notification", "statusList",
		"each value is a change of a service's status, (previous status << 16) | new status: 0x10002 is up to "
		"down; statuses 0 unknown, 1 up, 2 down, 3 acked, 4 unstable"},
};

}  // namespace

const std::vector<KindName>& kindNames(const std::string& type, const std::string& field)
{
	// Static, so that the reference returned for an unlisted field outlives the call.
	static const std::vector<KindName> none;
	for (const KindField& k : kKindFields)
		if (type == k.type && field == k.field)
			return k.names;
	return none;
}

const char* fieldMeaning(const std::string& type, const std::string& field)
{
	for (const FieldMeaning& m : kFieldMeanings)
		if (type == m.type && field == m.field)
			return m.text;
	return nullptr;
}
