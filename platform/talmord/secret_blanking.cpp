/*
 * Makes a short log line of a request by cutting long texts, blanking the caller's secret keys and
 * then cutting the JSON itself, which may leave it incomplete.
 */
#include "platform/talmord/secret_blanking.h"

#include "platform/courier/handler.h"
#include "platform/courier/message_json.h"

#include <utility>
#include <variant>
#include <vector>

namespace talmord {

std::string blankedRequestText(const zt::message& request, std::initializer_list<uint32_t> secretKeys)
{
	zt::message shown = zt::withoutSystemFields(request);
	// Cuts are gathered first, so that shown is not changed while it is being iterated.
	std::vector<std::pair<uint32_t, std::string>> cut;
	for (const zt::message::Field& field : shown) {
		const auto* text = std::get_if<std::string>(&field.value);
		if (text && text->size() > kShownTextBytes)
			cut.emplace_back(field.key,
				text->substr(0, kShownTextBytes) + "...(" + std::to_string(text->size()) + " bytes)");
	}
	for (auto& [key, text] : cut)
		shown.insert(key, std::move(text));
	// Blanking replaces the whole value, including the shortened start of a long secret.
	for (uint32_t key : secretKeys)
		if (shown.has(key))
			shown.insert(key, std::string(kBlanked));
	std::string line = zt::toJson(shown);
	if (line.size() > kShownRequestBytes)
		line = line.substr(0, kShownRequestBytes) + "...(" + std::to_string(line.size()) + " bytes)";
	return line;
}

}  // namespace talmord
