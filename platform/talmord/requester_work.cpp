// Charging a service's work to its requesters and ending it when they leave.
#include "platform/talmord/requester_work.h"

#include <algorithm>
#include <vector>

#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"

namespace talmord {

std::string RequesterWork::admit(const zt::message& request, uint64_t bytes, uint64_t* id)
{
	zt::Path requester = request.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
	const zt::message::Field* user = request.find(zt::SYS_USER);
	const auto* name = user ? std::get_if<std::string>(&user->value) : nullptr;
	zt::ClientAccount::Ticket charge;
	std::string refused = account_.charge(requester, name ? *name : std::string(), bytes, charge);
	if (!refused.empty())
		return refused;
	*id = ++lastId_;
	works_.emplace(*id, Work{std::move(requester), std::move(charge), {}});
	return {};
}

void RequesterWork::onEnd(uint64_t id, End end)
{
	auto at = works_.find(id);
	if (at != works_.end())
		at->second.end = std::move(end);
}

void RequesterWork::done(uint64_t id)
{
	works_.erase(id);
	account_.giveBackAfterDrop();
}

size_t RequesterWork::departed(const zt::Path& departed)
{
	std::vector<std::pair<uint64_t, End>> ending;
	for (auto at = works_.begin(); at != works_.end();) {
		const zt::Path& from = at->second.requester;
		if (from.size() >= departed.size() && std::equal(departed.begin(), departed.end(), from.begin())) {
			ending.emplace_back(at->first, std::move(at->second.end));
			at = works_.erase(at);
		} else {
			++at;
		}
	}
	// Ended once their entries are gone: an end that answers nothing may
	// still call done(), which then finds nothing.
	for (auto& [id, end] : ending)
		if (end)
			end();
	if (!ending.empty())
		account_.giveBackAfterDrop();
	return ending.size();
}

}  // namespace talmord
