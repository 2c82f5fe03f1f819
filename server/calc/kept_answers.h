// The answers a context keeps of its delayed calculations, each for its
// cache time. A silent device's context keeps a failed read for each of its
// label's reads for minutes, and every device asks the same reads: so the
// parameter lists are kept once per calculation, shared by every context
// that keeps an answer for them (AnswerKeys), and a context keeps only a
// small sorted array of (key, answer, times). Not the cache of calls in
// flight (delayed_calc.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/object/refobject.h"
#include "server/calc/calc_value.h"

class AnswerKeys;

// One calculation's parameter list, packed (packedValueList): lives while a
// context keeps an answer for it.
class AnswerKey : public RefObject {
public:
	~AnswerKey() override;

	const std::string packed;
	// Whether its calculation went: its answers then hold no more.
	bool orphaned() const { return owner_ == nullptr; }
	// The value the first context kept for it, shared by every context that
	// keeps the same: the failure that all of a store's silent devices
	// answer. None when value is another.
	const CalcValue* common(const CalcValue& value);
	// That value; none before a context kept one.
	const CalcValue* common() const;

private:
	friend class AnswerKeys;
	AnswerKey(AnswerKeys* owner, std::string packed) : packed(std::move(packed)), owner_(owner) {}
	AnswerKeys* owner_;  // none once the calculation went
	std::unique_ptr<const CalcValue> common_;
};

// The keys of one calculation, held by it; one key per parameter list.
class AnswerKeys {
public:
	AnswerKeys() = default;
	AnswerKeys(const AnswerKeys&) = delete;
	AnswerKeys& operator=(const AnswerKeys&) = delete;
	~AnswerKeys();

	// The key of packed, made when none is alive.
	ref<AnswerKey> intern(std::string packed);
	// The live key of packed; none when no context keeps an answer for it.
	AnswerKey* find(const std::string& packed) const;
	size_t size() const { return keys_.size(); }

private:
	friend class AnswerKey;
	struct ByPacked {
		using is_transparent = void;
		bool operator()(const AnswerKey* a, const AnswerKey* b) const { return a->packed < b->packed; }
		bool operator()(const AnswerKey* a, const std::string& b) const { return a->packed < b; }
		bool operator()(const std::string& a, const AnswerKey* b) const { return a < b->packed; }
	};
	std::set<AnswerKey*, ByPacked> keys_;
};

// The answers of one context, by key.
class KeptAnswers {
public:
	// The answer kept for key while its time runs (monotonic ms); none
	// otherwise. steadyUntilMs, when given, receives until when it holds.
	const CalcValue* find(const AnswerKey& key, uint64_t nowMs, uint64_t* steadyUntilMs = nullptr);
	// Keeps value for key until expiresMs; it holds until steadyUntilMs, at
	// least as long as it is kept.
	void keep(ref<AnswerKey> key, const CalcValue& value, uint64_t expiresMs, uint64_t steadyUntilMs);
	// Drops the answers whose time ran out or whose calculation went. Walks
	// them only once one is due, at most every sweepEveryMs.
	void sweep(uint64_t nowMs, uint64_t sweepEveryMs);
	// The next sweep looks at every answer (a calculation went).
	void sweepSoon() { earliestExpiryMs_ = 0; }
	size_t size() const { return entries_.size(); }

	// Answers the sweeps looked at, in the process (for tests).
	static uint64_t swept();

private:
	// A kept answer. Most are the values of failed reads, alike from context
	// to context: those are shared (an empty value, or the key's common
	// one), and an entry owns only another value. Its key and which value it
	// gives share a word (keys and boxes are aligned, so the low bits of
	// their addresses are free), so that an entry of a silent device's
	// failure is three words.
	class Entry {
	public:
		explicit Entry(ref<AnswerKey> key);
		Entry(Entry&& other) noexcept
			: expiresMs(other.expiresMs), steadyUntilMs(other.steadyUntilMs), bits_(std::exchange(other.bits_, 0))
		{
		}
		Entry& operator=(Entry&& other) noexcept;
		~Entry() { drop(); }

		AnswerKey* key() const;
		const CalcValue* value() const;
		// value itself when it is shared, else a copy.
		void set(const CalcValue& value);

		uint64_t expiresMs = 0;      // monotonic
		uint64_t steadyUntilMs = 0;  // monotonic, not before expiresMs

	private:
		// A value of its own, with the key it was kept for.
		struct Owned {
			ref<AnswerKey> key;
			CalcValue value;
		};
		// What the low bits say the word holds.
		enum Held : uintptr_t { kCommon = 0, kEmptyText = 1, kEmptyArray = 2, kOwned = 3, kHeldBits = 3 };
		Held held() const { return Held(bits_ & kHeldBits); }
		Owned* owned() const { return reinterpret_cast<Owned*>(bits_ & ~uintptr_t(kHeldBits)); }
		void drop();

		// A held reference to the key, or an Owned; and what it holds.
		uintptr_t bits_ = 0;
	};
	std::vector<Entry>::iterator at(const AnswerKey* key);

	std::vector<Entry> entries_;  // by key address
	uint64_t nextSweepMs_ = 0;
	// The earliest expiry of a kept answer: until then a sweep finds nothing
	// to drop, and a context whose answers all hold is not walked at all.
	uint64_t earliestExpiryMs_ = UINT64_MAX;
};
