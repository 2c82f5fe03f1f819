// Charging and freeing what is held for clients.
#include "platform/kitbag/client_account.h"

#include <algorithm>
#include <utility>

#include "platform/kitbag/process_memory.h"

namespace zt {

// Keeps three running tallies of items and bytes, by requester, by user and in all, and moves them
// together. A charge is checked against all the bounds before any tally changes, then the ticket
// remembers its two map entries and its bytes, so that discharging takes off exactly what was
// added. Recharging moves only the bytes. The highest total seen since the last trim decides when
// free heap is handed back.
AccountBounds AccountBounds::halves(uint32_t totalItems, uint64_t totalBytes)
{
	AccountBounds b;
	b.totalItems = totalItems;
	b.totalBytes = totalBytes;
	b.userItems = b.requesterItems = std::max<uint32_t>(1, totalItems / 2);
	b.userBytes = b.requesterBytes = std::max<uint64_t>(1, totalBytes / 2);
	return b;
}

std::string AccountBounds::problem() const
{
	if (!requesterItems || !userItems || !totalItems || !requesterBytes || !userBytes || !totalBytes)
		return "a bound of zero";
	if (requesterItems > userItems || userItems > totalItems || requesterBytes > userBytes || userBytes > totalBytes)
		return "a requester's bounds must lie within its user's, and those within the total";
	return {};
}

ClientAccount::ClientAccount(std::string what, AccountBounds bounds) : what_(std::move(what)), bounds_(bounds) {}

ClientAccount::Ticket& ClientAccount::Ticket::operator=(Ticket&& other) noexcept
{
	// Without this test a move onto itself would release the charge it is meant to keep. The
	// iterators are plain copies: account_ alone tells whether they may be used.
	if (this != &other) {
		release();
		account_ = std::exchange(other.account_, nullptr);
		requester_ = other.requester_;
		user_ = other.user_;
		bytes_ = std::exchange(other.bytes_, 0);
	}
	return *this;
}

void ClientAccount::Ticket::release()
{
	if (account_)
		account_->discharge(*this);
}

std::string ClientAccount::requesterKey(const std::vector<uint32_t>& requester)
{
	return std::string(reinterpret_cast<const char*>(requester.data()), requester.size() * sizeof(uint32_t));
}

std::string ClientAccount::refusal(const Tally& byRequester, const Tally& byUser, uint32_t items, uint64_t bytes) const
{
	struct Check {
		uint64_t held, adding, bound;
		const char* unit;  // "" for items
		const char* whose;
	};
	const Check checks[] = {
		{byRequester.items, items, bounds_.requesterItems, "", "a requester"},
		{byUser.items, items, bounds_.userItems, "", "a user"},
		{total_.items, items, bounds_.totalItems, "", "in all"},
		{byRequester.bytes, bytes, bounds_.requesterBytes, " bytes", "a requester"},
		{byUser.bytes, bytes, bounds_.userBytes, " bytes", "a user"},
		{total_.bytes, bytes, bounds_.totalBytes, " bytes", "in all"},
	};
	// Subtracting from the bound keeps the sum from overflowing: with bound 10 and 8 held, adding
	// 3 is refused because 8 > 7. A zero addition is skipped, so recharge() is not stopped by the
	// item bounds.
	for (const Check& c : checks)
		if (c.adding > 0 && (c.adding > c.bound || c.held > c.bound - c.adding))
			return "too many " + what_ + " (at most " + std::to_string(c.bound) + c.unit + " " + c.whose + ")";
	return {};
}

std::string ClientAccount::charge(const std::vector<uint32_t>& requester, std::string_view user, uint64_t bytes,
	Ticket& ticket)
{
	// A reused ticket gives its old charge back before the check, so that charge does not count
	// against the new one; after a refusal the ticket is empty.
	ticket.release();
	std::string key = requesterKey(requester);
	auto findTally = [](const Tallies& tallies, std::string_view k) {
		auto at = tallies.find(k);
		return at == tallies.end() ? Tally{} : at->second;
	};
	std::string refused = refusal(findTally(requesters_, key), findTally(users_, user), 1, bytes);
	if (!refused.empty())
		return refused;

	auto add = [bytes](Tally& t) {
		t.items++;
		t.bytes += bytes;
	};
	// The ticket can keep these iterators because a std::map leaves them valid while other entries
	// come and go.
	ticket.requester_ = requesters_.try_emplace(std::move(key)).first;
	ticket.user_ = users_.try_emplace(std::string(user)).first;
	add(ticket.requester_->second);
	add(ticket.user_->second);
	add(total_);
	peakBytes_ = std::max(peakBytes_, total_.bytes);
	ticket.account_ = this;
	ticket.bytes_ = bytes;
	return {};
}

std::string ClientAccount::recharge(Ticket& ticket, uint64_t bytes)
{
	// The ticket must hold a charge, as its iterators are followed. Only the rise is checked,
	// since the old bytes are already in the tallies.
	if (bytes > ticket.bytes_) {
		std::string refused = refusal(ticket.requester_->second, ticket.user_->second, 0, bytes - ticket.bytes_);
		if (!refused.empty())
			return refused;
	}
	for (Tally* t : {&ticket.requester_->second, &ticket.user_->second, &total_})
		t->bytes = t->bytes - ticket.bytes_ + bytes;
	ticket.bytes_ = bytes;
	peakBytes_ = std::max(peakBytes_, total_.bytes);
	return {};
}

void ClientAccount::discharge(Ticket& ticket)
{
	auto take = [&ticket](Tally& t) {
		t.items--;
		t.bytes -= ticket.bytes_;
	};
	take(ticket.requester_->second);
	// Entries go with their last item, so the maps hold only clients that hold something now.
	if (ticket.requester_->second.items == 0)
		requesters_.erase(ticket.requester_);
	take(ticket.user_->second);
	if (ticket.user_->second.items == 0)
		users_.erase(ticket.user_);
	take(total_);
	ticket.account_ = nullptr;
	ticket.bytes_ = 0;
}

void ClientAccount::giveBackAfterDrop()
{
	uint64_t fallen = peakBytes_ - total_.bytes;
	// Both limits must be reached: a fall from 10 MiB to 5 trims, one from 20 MiB to 14 does not,
	// being less than half the peak.
	if (fallen < kTrimBytes || fallen < peakBytes_ / 2)
		return;
	giveBackFreeHeap();
	peakBytes_ = total_.bytes;
}

uint32_t ClientAccount::requesterItems(const std::vector<uint32_t>& requester) const
{
	auto at = requesters_.find(requesterKey(requester));
	return at == requesters_.end() ? 0 : at->second.items;
}

uint32_t ClientAccount::userItems(std::string_view user) const
{
	auto at = users_.find(user);
	return at == users_.end() ? 0 : at->second.items;
}

}  // namespace zt
