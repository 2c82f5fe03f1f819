// Request targets come straight from HTTP clients: the host must read or
// refuse any of them without a crash, and what it accepts must be a path a
// mount can be matched against safely (rooted, no NUL or line break, no dot
// segment). Query parameters are decoded from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/bedrock/percent.h"
#include "platform/webhost/mount_table.h"
#include "platform/webhost/request_target.h"

namespace {

#define CHECK(cond)                                                                                                    \
	do {                                                                                                               \
		if (!(cond))                                                                                                   \
			std::abort();                                                                                              \
	} while (0)

bool hasDotSegment(const std::string& path)
{
	std::string padded = path + "/";
	return padded.find("/./") != std::string::npos || padded.find("/../") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view raw(reinterpret_cast<const char*>(data), size);
	std::string error;
	auto target = parseRequestTarget(raw, &error);
	if (target) {
		CHECK(!target->path.empty() && target->path.front() == '/');
		CHECK(target->path.find_first_of(std::string("\0\r\n", 3)) == std::string::npos);
		CHECK(!hasDotSegment(target->path));
		CHECK(target->path.size() <= raw.size());
		auto match = findMount({{"/", "root.so"}, {"/app", "app.so"}}, target->path);
		CHECK(match && match->relative.size() <= target->path.size());
		// The first parameter's name, whatever it is, is found again.
		std::string_view query = target->query;
		std::string_view first = query.substr(0, query.find('&'));
		std::string name = zt::percentDecode(first.substr(0, first.find('=')), true);
		if (!first.empty())
			CHECK(queryParameter(query, name).has_value());
	} else {
		CHECK(!error.empty());
	}
	CHECK(zt::percentDecode(raw, true).size() <= raw.size());
	return 0;
}
