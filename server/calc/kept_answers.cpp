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

// The shared value alike value; none for any other value.
const CalcValue* sharedEmptyValue(const CalcValue& value)
{
	if (value.text.size() || value.array.size() || value.number != 0 || std::signbit(value.number) || value.boolean)
		return nullptr;
	if (value.kind == CALC_TEXT)
		return &emptyText;
	return value.kind == CALC_ARRAY ? &emptyArray : nullptr;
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

const CalcValue* AnswerKey::common(const CalcValue& value)
{
	if (!common_)
		common_ = std::make_unique<const CalcValue>(value);
	return sameValue(*common_, value) ? common_.get() : nullptr;
}

KeptAnswers::Value& KeptAnswers::Value::operator=(Value&& other) noexcept
{
	if (this != &other) {
		drop();
		bits_ = std::exchange(other.bits_, 0);
	}
	return *this;
}

void KeptAnswers::Value::drop()
{
	if (bits_ & kOwned)
		delete get();
	bits_ = 0;
}

void KeptAnswers::Value::set(const CalcValue& value, bool shared)
{
	drop();
	bits_ = shared ? reinterpret_cast<uintptr_t>(&value) : reinterpret_cast<uintptr_t>(new CalcValue(value)) | kOwned;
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
		[](const Entry& entry, const AnswerKey* k) { return std::less<const AnswerKey*>()(entry.key.get(), k); });
}

const CalcValue* KeptAnswers::find(const AnswerKey& key, uint64_t nowMs, uint64_t* steadyUntilMs)
{
	auto found = at(&key);
	if (found == entries_.end() || found->key.get() != &key)
		return nullptr;
	if (found->expiresMs <= nowMs || key.orphaned()) {
		entries_.erase(found);
		return nullptr;
	}
	if (steadyUntilMs)
		*steadyUntilMs = found->steadyUntilMs;
	return found->value.get();
}

void KeptAnswers::keep(ref<AnswerKey> key, const CalcValue& value, uint64_t expiresMs, uint64_t steadyUntilMs)
{
	auto found = at(key.get());
	if (found == entries_.end() || found->key != key) {
		found = entries_.insert(found, Entry());
		found->key = std::move(key);
	}
	const CalcValue* shared = sharedEmptyValue(value);
	if (!shared)
		shared = found->key->common(value);
	found->value.set(shared ? *shared : value, shared != nullptr);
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
		[nowMs](const Entry& entry) { return entry.expiresMs <= nowMs || entry.key->orphaned(); });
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
