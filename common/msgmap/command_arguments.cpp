// Presence and kind of a map command's own arguments.
#include "common/msgmap/command_arguments.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "common/msgmap/amsgmap.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"

namespace {

struct Argument {
	uint32_t key;
	const char* name;
	zt::FieldKind kind;
};

constexpr Argument kId{zt::OBJ_ID, "id", zt::FieldKind::U32};
constexpr Argument kNextId{zt::OBJ_NEXT_ID, "next id", zt::FieldKind::U32};
constexpr Argument kContinue{zt::OBJ_CONTINUE, "continue key", zt::FieldKind::U32};
constexpr Argument kPageSize{zt::OBJ_LIMIT, "page size", zt::FieldKind::U32};
constexpr Argument kFieldMask{zt::OBJ_FIELD_MASK, "field mask", zt::FieldKind::U32};
constexpr Argument kRecordUndo{UNDO_RECORD_KEY, "record undo", zt::FieldKind::Bool};

// The arguments of one command, and whether the id must be there. A
// command not listed acts on one object (cmdUnknown).
struct CommandArguments {
	uint32_t command;
	bool needsId;
	std::initializer_list<Argument> optional;
};

const CommandArguments kCommands[] = {
	{zt::CMD_GETOBJ, true, {kFieldMask}},
	{zt::CMD_SETOBJ, true, {kRecordUndo}},
	{zt::CMD_REMOVEOBJ, true, {kRecordUndo}},
	{zt::CMD_MOVEOBJ, true, {kNextId, kRecordUndo}},
	{zt::CMD_ADDOBJ, false, {kId, kNextId, kRecordUndo}},
	{zt::CMD_GETALL, false, {kPageSize, kContinue, kFieldMask}},
	{zt::CMD_GET, false, {kFieldMask}},
	{zt::CMD_SET, false, {kRecordUndo}},
	// The handler's plain commands, and those whose request is read by
	// their own rules: no arguments of their own here.
	{zt::CMD_KEEPALIVE, false, {}},
	{zt::CMD_COUNT, false, {}},
	{zt::CMD_SUBSCRIBE, false, {}},
	{zt::CMD_UNSUBSCRIBE, false, {}},
	{zt::CMD_GET_POLICIES, false, {}},
	{zt::CMD_RESET, false, {}},
	{zt::CMD_SHUTDOWN, false, {}},
};

std::string hex(uint32_t key)
{
	char text[16];
	snprintf(text, sizeof text, "0x%x", key);
	return text;
}

zt::message wrongKind(const Argument& argument)
{
	return zt::errorMsg(zt::ERR_BAD_ARGUMENT,
		"field " + hex(argument.key) + " (" + argument.name + "): a value of the wrong kind");
}

}  // namespace

zt::message commandArgumentMisfit(const zt::message& request)
{
	if (request.kind(zt::SYS_COMMAND) != zt::FieldKind::U32)
		return wrongKind({zt::SYS_COMMAND, "command", zt::FieldKind::U32});
	uint32_t command = request.get<uint32_t>(zt::SYS_COMMAND);
	for (const CommandArguments& c : kCommands) {
		if (c.command != command)
			continue;
		if (c.needsId && !request.has(zt::OBJ_ID))
			return zt::errorMsg(zt::ERR_MISSING_ID, "missing id");
		if (c.needsId && request.kind(zt::OBJ_ID) != zt::FieldKind::U32)
			return wrongKind(kId);
		for (const Argument& a : c.optional)
			if (request.has(a.key) && request.kind(a.key) != a.kind)
				return wrongKind(a);
		return {};
	}
	// A command on one object: its presence is the object command's to
	// answer, its kind is checked here.
	if (request.has(zt::OBJ_ID) && request.kind(zt::OBJ_ID) != zt::FieldKind::U32)
		return wrongKind(kId);
	return {};
}
