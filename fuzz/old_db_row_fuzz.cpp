// Rows of the older object table are read from a database file the server did
// not write: any blob must parse to a bounded attribute map without a crash,
// and numbers read from it must stay within their 32 bits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/core/old_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view blob(reinterpret_cast<const char*>(data), size);
	OldAttributes attributes = parseOldRow(blob);
	size_t total = 0;
	for (const auto& [name, value] : attributes) {
		total += name.size() + value.size();
		(void)oldNumber(attributes, name);
	}
	if (total > size)
		__builtin_trap();
	return 0;
}
