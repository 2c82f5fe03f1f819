// The JSON text form as typed by people and scripts (ztc, fixtures): fromJson
// must refuse or accept without crashing, and what it accepts must come back
// equal through toJson and through the flattened form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/courier/message.h"
#include "platform/courier/message_json.h"

namespace {

void check(bool ok, const char* what)
{
	if (!ok) {
		std::fprintf(stderr, "message_json_fuzz: %s\n", what);
		std::abort();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view input(reinterpret_cast<const char*>(data), size);
	zt::message m;
	std::string error;
	if (!zt::fromJson(input, m, &error)) {
		check(m.empty(), "a failed read left fields behind");
		check(!error.empty(), "a failed read gave no error text");
		return 0;
	}
	std::string text = zt::toJson(m);
	zt::message back;
	check(zt::fromJson(text, back, &error), "toJson wrote text that fromJson refuses");
	check(back == m, "the JSON form does not read back equal");
	check(zt::toJson(back) == text, "toJson is not stable");

	zt::message flat;
	check(flat.parse(m.flatten()) == zt::ParseError::None && flat == m, "the flattened form does not parse back equal");
	return 0;
}
