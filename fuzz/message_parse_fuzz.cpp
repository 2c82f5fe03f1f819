// Flattened messages from outside (frames, database rows, backups): parse must
// refuse or accept without crashing, and what it accepts must flatten back to
// the very same bytes and survive the JSON text form unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/courier/message.h"
#include "platform/courier/message_json.h"

namespace {

void check(bool ok, const char* what)
{
	if (!ok) {
		std::fprintf(stderr, "message_parse_fuzz: %s\n", what);
		std::abort();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view input(reinterpret_cast<const char*>(data), size);
	zt::message m;
	if (m.parse(input) != zt::ParseError::None) {
		check(m.empty(), "a failed parse left fields behind");
		return 0;
	}
	check(m.flatSize() == size, "flatSize differs from the parsed length");
	std::string flat = m.flatten();
	check(flat == input, "flatten does not give back the parsed bytes");

	zt::message again;
	check(again.parse(flat) == zt::ParseError::None && again == m, "the flattened form does not parse back equal");

	zt::message fromText;
	std::string error;
	check(zt::fromJson(zt::toJson(m), fromText, &error) && fromText == m, "the JSON form does not read back equal");
	(void)m.dump2("  ");
	return 0;
}
