// Shared parameter keys and each context's array of kept answers.
#include "server/calc/kept_answers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

uint64_t sweptAnswerCount = 0;

// The empty values a failed call answers with, shared by every kept answer
// that is one of them.
const CalcValue emptyText = CalcValue::ofText("");
const CalcValue emptyArray = CalcValue::ofArray({});

// Whether value is the empty text or the empty array, alike in every member.
bool emptyValue(const CalcValue& value)
{
	return !value.text.size() && !value.array.size() && value.number == 0 && !std::signbit(value.number) &&
		!value.boolean && (value.kind == CALC_TEXT || value.kind == CALC_ARRAY);
}

// Alike in every member, -0 apart from 0 and each not-a-number only from
// itself: what a kept answer gives must be the value that came.
bool sameValue(const CalcValue& a, const CalcValue& b)
{
	if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text || a.array.size() != b.array.size() ||
		std::memcmp(&a.number, &b.number, sizeof a.number) != 0)
		return false;
	for (size_t i = 0; i < a.array.size(); ++i)
		if (!sameValue(a.array[i], b.array[i]))
			return false;
	return true;
}

}  // namespace

const CalcValue* AnswerKey::common() const { return common_.get(); }

const CalcValue* AnswerKey::common(const CalcValue& value)
{
	if (!common_)
		common_ = std::make_unique<const CalcValue>(value);
	return sameValue(*common_, value) ? common_.get() : nullptr;
}

KeptAnswers::Entry::Entry(ref<AnswerKey> key)
{
	static_assert(alignof(AnswerKey) > kHeldBits && alignof(Owned) > kHeldBits);
	key->retain();
	bits_ = reinterpret_cast<uintptr_t>(key.get()) | kCommon;
}

KeptAnswers::Entry& KeptAnswers::Entry::operator=(Entry&& other) noexcept
{
	if (this != &other) {
		drop();
		bits_ = std::exchange(other.bits_, 0);
		expiresMs = other.expiresMs;
		steadyUntilMs = other.steadyUntilMs;
	}
	return *this;
}

void KeptAnswers::Entry::drop()
{
	if (!bits_)
		return;
	if (held() == kOwned)
		delete owned();
	else
		key()->release();
	bits_ = 0;
}

AnswerKey* KeptAnswers::Entry::key() const
{
	if (held() == kOwned)
		return owned()->key.get();
	return reinterpret_cast<AnswerKey*>(bits_ & ~uintptr_t(kHeldBits));
}

const CalcValue* KeptAnswers::Entry::value() const
{
	switch (held()) {
	case kEmptyText:
		return &emptyText;
	case kEmptyArray:
		return &emptyArray;
	case kOwned:
		return &owned()->value;
	default:
		return key()->common();
	}
}

void KeptAnswers::Entry::set(const CalcValue& value)
{
	AnswerKey* const key = this->key();
	Held now = kOwned;
	if (emptyValue(value))
		now = value.kind == CALC_TEXT ? kEmptyText : kEmptyArray;
	else if (key->common(value))
		now = kCommon;
	if (now == kOwned) {
		if (held() == kOwned) {
			owned()->value = value;
			return;
		}
		auto* box = new Owned{key, value};
		key->release();  // the box holds it now
		bits_ = reinterpret_cast<uintptr_t>(box) | kOwned;
		return;
	}
	if (held() == kOwned) {
		key->retain();
		delete owned();
	}
	bits_ = reinterpret_cast<uintptr_t>(key) | now;
}

AnswerKey::~AnswerKey()
{
	if (owner_)
		owner_->keys_.erase(this);
}

AnswerKeys::~AnswerKeys()
{
	for (AnswerKey* key : keys_)
		key->owner_ = nullptr;
}

ref<AnswerKey> AnswerKeys::intern(std::string packed)
{
	if (AnswerKey* found = find(packed))
		return found;
	ref<AnswerKey> key(new AnswerKey(this, std::move(packed)));
	keys_.insert(key.get());
	return key;
}

AnswerKey* AnswerKeys::find(const std::string& packed) const
{
	auto found = keys_.find(packed);
	return found == keys_.end() ? nullptr : *found;
}

std::vector<KeptAnswers::Entry>::iterator KeptAnswers::at(const AnswerKey* key)
{
	return std::lower_bound(entries_.begin(), entries_.end(), key,
		[](const Entry& entry, const AnswerKey* k) { return std::less<const AnswerKey*>()(entry.key(), k); });
}

const CalcValue* KeptAnswers::find(const AnswerKey& key, uint64_t nowMs, uint64_t* steadyUntilMs)
{
	auto found = at(&key);
	if (found == entries_.end() || found->key() != &key)
		return nullptr;
	if (found->expiresMs <= nowMs || key.orphaned()) {
		entries_.erase(found);
		return nullptr;
	}
	if (steadyUntilMs)
		*steadyUntilMs = found->steadyUntilMs;
	return found->value();
}

void KeptAnswers::keep(ref<AnswerKey> key, const CalcValue& value, uint64_t expiresMs, uint64_t steadyUntilMs)
{
	auto found = at(key.get());
	if (found == entries_.end() || found->key() != key.get()) {
		// A context keeps a handful of answers for minutes: its array grows
		// by a few at a time rather than doubling into room it never fills.
		if (entries_.size() == entries_.capacity()) {
			const ptrdiff_t place = found - entries_.begin();
			entries_.reserve(entries_.size() + std::max<size_t>(1, entries_.size() / 2));
			found = entries_.begin() + place;
		}
		found = entries_.insert(found, Entry(std::move(key)));
	}
	found->set(value);
	found->expiresMs = expiresMs;
	found->steadyUntilMs = std::max(expiresMs, steadyUntilMs);
	earliestExpiryMs_ = std::min(earliestExpiryMs_, expiresMs);
}

void KeptAnswers::sweep(uint64_t nowMs, uint64_t sweepEveryMs)
{
	if (nowMs < nextSweepMs_ || nowMs < earliestExpiryMs_)
		return;
	nextSweepMs_ = nowMs + sweepEveryMs;
	earliestExpiryMs_ = UINT64_MAX;
	sweptAnswerCount += entries_.size();
	auto gone = std::remove_if(entries_.begin(), entries_.end(),
		[nowMs](const Entry& entry) { return entry.expiresMs <= nowMs || entry.key()->orphaned(); });
	entries_.erase(gone, entries_.end());
	for (const Entry& entry : entries_)
		earliestExpiryMs_ = std::min(earliestExpiryMs_, entry.expiresMs);
	// A round keeps the answers of every function under a label for a few
	// seconds, and the context then holds a few failures for minutes: it
	// gives back the room of the others.
	if (entries_.capacity() > entries_.size())
		entries_.shrink_to_fit();
}

uint64_t KeptAnswers::swept() { return sweptAnswerCount; }
