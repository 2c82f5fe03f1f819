#include "platform/talmord/secret_blanking.h"

#include "platform/courier/handler.h"
#include "platform/courier/message_json.h"

namespace talmord {

std::string blankedRequestText(const zt::message& request, std::initializer_list<uint32_t> secretKeys)
{
	zt::message shown = zt::withoutSystemFields(request);
	for (uint32_t key : secretKeys)
		if (shown.has(key))
			shown.insert(key, std::string(kBlanked));
	return zt::toJson(shown);
}

}  // namespace talmord
