// ClientAccount: what a program holds for its clients (requests in flight,
// their texts and buffers), counted in items and bytes per requester, per
// user and in all, against stated bounds. Every road that keeps something
// for a client charges it here first; the charge (a Ticket) frees it when
// it goes. Knows nothing of what is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// What may be held, per requester (one sender path), per user (all its
// requesters together) and in all; each a count of items and their bytes.
struct AccountBounds {
	uint32_t requesterItems = 0;
	uint32_t userItems = 0;
	uint32_t totalItems = 0;
	uint64_t requesterBytes = 0;
	uint64_t userBytes = 0;
	uint64_t totalBytes = 0;

	// A user, and a requester, may hold half of the total in items and in
	// bytes: one user filling its share leaves the other half to the rest.
	static AccountBounds halves(uint32_t totalItems, uint64_t totalBytes);
	// "" when the bounds nest (a requester's within its user's within the
	// total, none zero), else what is wrong.
	std::string problem() const;
};

class ClientAccount {
	struct Tally {
		uint32_t items = 0;
		uint64_t bytes = 0;
	};
	using Tallies = std::map<std::string, Tally, std::less<>>;

public:
	// what: the items' name in refusals ("probes in flight").
	ClientAccount(std::string what, AccountBounds bounds);
	ClientAccount(const ClientAccount&) = delete;
	ClientAccount& operator=(const ClientAccount&) = delete;

	// One item's charge: frees it when destroyed (or released). Empty when
	// default-made or moved from. Must not outlive its account.
	class Ticket {
	public:
		Ticket() = default;
		Ticket(Ticket&& other) noexcept { *this = std::move(other); }
		Ticket& operator=(Ticket&& other) noexcept;
		~Ticket() { release(); }
		void release();
		explicit operator bool() const { return account_ != nullptr; }
		uint64_t bytes() const { return bytes_; }

	private:
		friend class ClientAccount;
		ClientAccount* account_ = nullptr;
		Tallies::iterator requester_;
		Tallies::iterator user_;
		uint64_t bytes_ = 0;
	};

	// Charges one item of bytes to the requester (its sender path) and user.
	// On success the ticket holds the charge and "" is returned; past a
	// bound nothing is charged and the refusal names the bound.
	std::string charge(const std::vector<uint32_t>& requester, std::string_view user, uint64_t bytes, Ticket& ticket);
	// Changes the bytes a held ticket charges, its item unchanged (what a
	// queue holds, as it grows and drains). A rise past a bound is refused
	// with the bound, the ticket left as it was; a fall always holds.
	std::string recharge(Ticket& ticket, uint64_t bytes);

	// Hands free heap back to the system when what is held has fallen by
	// much since its last peak (half of it, and at least a few MiB): for the
	// program to call once the freed items are destroyed.
	void giveBackAfterDrop();

	const AccountBounds& bounds() const { return bounds_; }
	uint32_t items() const { return total_.items; }
	uint64_t bytes() const { return total_.bytes; }
	// Items and bytes of one requester or user (zero when it holds none).
	uint32_t requesterItems(const std::vector<uint32_t>& requester) const;
	uint32_t userItems(std::string_view user) const;

	// The least fall that asks for a trim.
	static constexpr uint64_t kTrimBytes = 4u << 20;

private:
	static std::string requesterKey(const std::vector<uint32_t>& requester);
	// Why items and bytes more would pass a bound of the requester's, the
	// user's or the total's tally; "" when they fit.
	std::string refusal(const Tally& byRequester, const Tally& byUser, uint32_t items, uint64_t bytes) const;
	void discharge(Ticket& ticket);

	std::string what_;
	AccountBounds bounds_;
	Tallies requesters_;
	Tallies users_;
	Tally total_;
	uint64_t peakBytes_ = 0;  // the most held since the last trim
};

}  // namespace zt
