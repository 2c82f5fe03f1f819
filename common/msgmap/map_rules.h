// MapRules: what a map type does with each change when its class has no code
// for it, and the flags and command permissions it runs with. A map type whose
// rules are all of this kind is a row of data, not a class.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object/base_object.h"
#include "common/msgmap/amap.h"
#include "platform/courier/errors.h"

// The decision of one hook.
enum class Rule : uint8_t {
	Refuse,  // "<hook> <object> not implemented"
	Accept,
	UniqueName,  // refused when another object of the map has the name: "already have object with such name"
	NotBuiltin,  // refused for an object MapRules::isBuiltin answers true for: "cannot change builtin"
	AsAdd,       // loading only: the add decision, without successor
};

struct MapRules {
	bool ordered = false;
	bool deltaNotify = false;  // notifications carry the changed fields only
	bool logsChanges = true;
	bool hasNotes = true;
	bool persistent = true;
	std::vector<uint32_t> guardedCommands = {};  // commands that need permission 128
	Rule load = Rule::AsAdd;
	Rule add = Rule::Refuse;
	Rule set = Rule::Refuse;
	Rule remove = Rule::Refuse;
	Rule move = Rule::Refuse;
	bool (*isBuiltin)(const BaseObject* object) = nullptr;
};

// Refusal texts of the rules that carry no object description.
constexpr const char* kDuplicateNameText = "already have object with such name";
constexpr const char* kBuiltinText = "cannot change builtin";

// The unique-name rule: failedMsg(kDuplicateNameText) when an object of map
// other than exceptedId is named exactly name (bytes, case and blanks count);
// empty (accept) otherwise. BADID excepts no object.
inline zt::message refuseDuplicateName(const AMap& map, const std::string& name, uint32_t exceptedId)
{
	return map.hasOtherNamed(name, exceptedId) ? zt::failedMsg(kDuplicateNameText) : zt::message{};
}
