// The first bytes of every connection come straight from HTTP clients: the
// host must find the end of any head and judge it without a crash, refuse
// only with the statuses it means, and never claim more bytes than it was
// given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/webhost/request_head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view bytes(reinterpret_cast<const char*>(data), size);
	HeadReading head = readRequestHead(bytes);
	if (!head.whole)
		return 0;
	// A whole head ends with its empty line's line feed.
	if (head.bytes == 0 || head.bytes > size || bytes[head.bytes - 1] != '\n')
		std::abort();
	if (head.fault && ((head.fault->status != 400 && head.fault->status != 413) || head.fault->reason.empty()))
		std::abort();
	// What follows the head (a body) cannot change the verdict on it.
	HeadReading alone = readRequestHead(bytes.substr(0, head.bytes));
	if (!alone.whole || alone.bytes != head.bytes || alone.fault.has_value() != head.fault.has_value())
		std::abort();
	return 0;
}
