/*
 * Error replies are ordinary messages carrying a code and a text, and code 0 means success, so
 * isError rests on getError alone.
 */
#include "platform/courier/errors.h"

namespace zt {

// The code is not checked here: passing 0 makes a reply that isError reads as success.
message errorMsg(uint32_t code, const std::string& text)
{
	message m;
	m.insert(SYS_ERROR, code);
	m.insert(SYS_ERROR_TEXT, text);
	return m;
}

message failedMsg(const std::string& text) { return errorMsg(ERR_FAILED, text); }

uint32_t getError(const message& reply) { return reply.get<uint32_t>(SYS_ERROR); }

bool isError(const message& reply) { return getError(reply) != 0; }

std::string getErrorText(const message& reply) { return reply.get<std::string>(SYS_ERROR_TEXT); }

const char* errorName(uint32_t code)
{
	static const struct {
		uint32_t code;
		const char* name;
	} kNames[] = {
		{ERR_FAILED, "failed"},
		{ERR_NO_HANDLER, "no handler"},
		{ERR_MISSING_ID, "missing id"},
		{ERR_NOT_FOUND, "not found"},
		{ERR_BAD_ARGUMENT, "bad argument"},
		{ERR_NOT_PERMITTED, "not permitted"},
		{ERR_TIMEOUT, "timeout"},
	};
	for (const auto& entry : kNames)
		if (entry.code == code)
			return entry.name;
	// Codes outside the table give an empty string, so callers never get null.
	return "";
}

}  // namespace zt
