// Sending the server's requests through the reply inbox.
#include "server/link/request_channel.h"

uint32_t RequestChannel::request(const zt::Path& path, uint32_t command, zt::message fields, Callback callback,
	uint32_t timeoutMs)
{
	fields.insert_vector(zt::SYS_TO, path);
	fields.insert(zt::SYS_COMMAND, command);
	return inbox_.sendMessage(std::move(fields), std::move(callback), timeoutMs);
}
