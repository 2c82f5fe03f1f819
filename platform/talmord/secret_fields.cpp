#include "platform/talmord/secret_fields.h"

#include <cstdint>

#include "platform/courier/handler.h"

namespace talmord {

namespace {

constexpr uint32_t kSecretKeys[] = {
	5,   // SNMP community
	9,   // mail password
	11,  // SNMP v3 authentication password
	12,  // SNMP v3 encryption password
};

}  // namespace

zt::message withSecretsBlanked(const zt::message& request)
{
	zt::message out = zt::withoutSystemFields(request);
	for (uint32_t key : kSecretKeys)
		if (out.has(key))
			out.insert(key, std::string());
	return out;
}

}  // namespace talmord
