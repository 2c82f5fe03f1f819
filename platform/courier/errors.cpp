#include "platform/courier/errors.h"

namespace zt {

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

}  // namespace zt
