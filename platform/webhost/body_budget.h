// BodyBudget: webhost's account of the request bodies it holds. A body is
// kept whole from its first byte until its request has been answered, so
// every byte of room its buffer takes is charged here, to its client address
// and to the total, before it is taken; a body that does not fit is read and
// dropped and its request answered 503. Many clients sending large bodies
// slowly then cost at most the budget, and one address at most its share.
// When much of what was held has gone, the allocator is asked to give the
// free pages back.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

class BodyBudget {
public:
	struct Limits {
		size_t total = 0;       // bytes for all bodies; 0: no limit
		size_t perAddress = 0;  // bytes for one client address's; 0: no limit
	};
	// A fall of what is held by this much since the last trim asks for one.
	static constexpr size_t kTrimAfterFall = size_t(4) << 20;

	explicit BodyBudget(const Limits& limits) : limits_(limits) {}

	// Charges bytes to address when both the address and the total have
	// room for them; false (nothing charged) when either has not.
	bool take(const std::string& address, size_t bytes);
	// Gives back bytes charged to address before (their memory is freed
	// already); trims the heap when what is held fell far.
	void giveBack(const std::string& address, size_t bytes);

	size_t held() const;

private:
	const Limits limits_;
	mutable std::mutex mutex_;
	size_t held_ = 0;
	size_t highSinceTrim_ = 0;                  // the most held since the heap was last trimmed
	std::map<std::string, size_t> perAddress_;  // only addresses with bytes charged
};
