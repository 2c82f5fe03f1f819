// Address, MAC and version texts come from clients and stored objects: any
// text must parse cleanly or be refused, and what parses must print back to a
// text that parses to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/kitbag/address.h"
#include "platform/kitbag/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view text(reinterpret_cast<const char*>(data), size);
	if (auto a = zt::IPv4::parse(text))
		if (zt::IPv4::parse(a->toString()) != a)
			std::abort();
	if (auto a = zt::IPv6::parse(text))
		if (zt::IPv6::parse(a->toString()) != a)
			std::abort();
	if (auto m = zt::MacAddress::parse(text))
		if (zt::MacAddress::parse(m->toString()) != m)
			std::abort();
	if (uint32_t v = zt::string2version(text))
		if (zt::string2version(zt::version2string(v)) != v)
			std::abort();
	return 0;
}
