// Helpers shared by the schema tests: a registry fixture, the registration,
// id-block and default-text checks their tables feed, and objects filled with
// values unlike their defaults for save/load round trips. Not a test itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <span>
#include <string>

#include "base/object/interface.h"
#include "base/object/registry.h"

namespace wardex::test {

constexpr uint32_t kNoNumber = 0xffffffff;  // a type registered without a number
constexpr uint32_t kNoBlock = 0xffffffff;   // a type without an id block of its own

// A registered type in the form an area's checks iterate over (typeCases).
struct TypeCase {
	TypeIndex index;
	const char* name;
	uint32_t number;  // kNoNumber: none
	TypeIndex parent;
	uint32_t block;      // its own fields' ids are 0x100000 + 1000 * block on
	size_t own;          // the fields it adds to its parent's
	size_t all;          // all its fields
	bool stored = true;  // whether a new object of it is stored
};

// A registry with the root types and then the test's own registrations, in
// the order given (the server's, so that the type indexes line up).
class SchemaTest : public ::testing::Test {
protected:
	using Registration = void (*)(ObjectBase&);
	explicit SchemaTest(std::initializer_list<Registration> registrations);

	const ObjectInterface& type(TypeIndex index) const { return *reg.at(index); }
	ref<BaseObject> make(TypeIndex index) const { return type(index).create(); }
	// A field the test names. A missing one ends the run at once: there is no
	// field to hand back, and a test must not go on with a null one.
	const ObjectProperty& field(TypeIndex index, const std::string& name) const;

	ObjectBase reg;
};

// The message kind that each type code travels as when its field follows the
// rule (None: no message value, as for a range, which travels as its halves).
MsgKind messageKindOf(uint32_t typeCode);

// A short name of a type code for field-list tables ("u32", "strlist", ...;
// "?" for a code the tables never use).
const char* typeCodeName(uint32_t typeCode);

// Checks the ids of a type's last `own` fields: no two alike, each inside the
// type's block (0x100000 + 1000 * block, a thousand ids), and rising in
// registration order except for the fields named in outOfOrder
// ("Type.field"). A field without a message value has id 0.
void expectOwnIdsRiseInBlock(const ObjectInterface& t, size_t own, uint32_t block,
	const std::set<std::string>& outOfOrder);

// Checks that no two fields of a type share an id and that the fields after
// the `inherited` ones lie in the type's block and are found by their id. A
// range field has no id: it travels as its two halves.
void expectIdsUniqueAndOwnInBlock(const ObjectInterface& t, size_t inherited, uint32_t block);

// A field's value in a new object, as the field's convertor writes it.
struct DefaultText {
	TypeIndex index;
	const char* field;
	const char* text;
};

// Checks each text in a new object of the type and in the type's prototype.
void expectDefaultTexts(const ObjectBase& reg, std::span<const DefaultText> cases);

// What a new object of a type holds besides zero or empty fields.
struct NewObjectDefaults {
	std::map<std::string, uint32_t> values;  // u32 fields and their values
	std::set<std::string> badIdFields;       // fields that hold BADID
	std::set<std::string> skipped;           // fields not looked at
};

// Checks the type's prototype and a new object of it: id BADID, no name, and
// every field not skipped holding BADID, its value or zero as d says.
void expectNewObjectsHold(const ObjectInterface& t, const NewObjectDefaults& d);

// Gives every field of o a value unlike its default and unlike the other
// fields' (so that a field travelling under another's key shows up): flags
// flipped, numbers, texts and lists made from the field's place. A range is
// set through its halves; a field of a code it has no value for fails.
void perturb(BaseObject* o);

// Whether the field holds zero, false or empty.
bool holdsZero(const BaseObject* o, const ObjectProperty& p);

// Saves a perturbed object with saveMask and loads it into a new one with
// loadMask: a field is in the message exactly when saveMask selects it, and
// arrives exactly when both masks do; the others keep the prototype's value.
void checkRoundTrip(const ObjectInterface& t, uint32_t saveMask, uint32_t loadMask);

}  // namespace wardex::test
