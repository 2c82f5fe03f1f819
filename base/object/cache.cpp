/*
 * Lets a cached value go once its last holder releases it. That release puts the entry on a
 * waiting list, a new retain takes it off, and one timer sweeps expired entries from the front.
 * With a keep time of 0 nothing waits: the last release erases the entry at once.
 */
#include "base/object/cache.h"

#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"

void CachedValue::retain()
{
	if (holders_++ == 0 && cache_)
		cache_->held(*static_cast<CacheCore::EntryBase*>(entry_));
}

void CachedValue::release()
{
	if (--holders_ != 0)
		return;
	if (cache_)
		cache_->scheduleExpiry(*static_cast<CacheCore::EntryBase*>(entry_));
	else
		delete this;
}

CacheCore::~CacheCore() { timer_.reset(); }

void CacheCore::adopt(EntryBase& entry, CachedValue* value)
{
	entry.value = value;
	value->cache_ = this;
	value->entry_ = &entry;
	// A new value has no holder yet, so it waits from the start; with no keep time, scheduling
	// would erase it before lookup returned it.
	if (keepSeconds_)
		scheduleExpiry(entry);
}

void CacheCore::held(EntryBase& entry)
{
	if (!entry.expiry)
		return;
	entry.expiry = 0;
	waiting_.erase(entry.waiting);
	if (waiting_.empty())
		timer_.reset();
}

void CacheCore::scheduleExpiry(EntryBase& entry)
{
	if (keepSeconds_ == 0) {
		if (entry.expiry) {
			entry.expiry = 0;
			waiting_.erase(entry.waiting);
		}
		erase(entry);
		return;
	}
	if (entry.expiry)
		return;
	// One keep time serves all entries, so appending keeps the soonest expiry in front.
	entry.expiry = uint32_t(zt::wallSeconds()) + keepSeconds_;
	entry.waiting = waiting_.insert(waiting_.end(), &entry);
	if (!timer_) {
		timer_ = std::make_unique<zt::Timer>([this] { expire(); });
		timer_->start(std::chrono::seconds(keepSeconds_));
	}
}

void CacheCore::expire()
{
	uint32_t now = uint32_t(zt::wallSeconds());
	// With 60 seconds kept, a value released 50 seconds after the timer started expires at 110 and
	// goes in the sweep at 120.
	while (!waiting_.empty() && waiting_.front()->expiry <= now) {
		EntryBase* entry = waiting_.front();
		waiting_.pop_front();
		entry->expiry = 0;
		erase(*entry);
	}
	// The timer runs the whole keep time again, not just until the next expiry.
	if (!waiting_.empty())
		timer_->start(std::chrono::seconds(keepSeconds_));
	else
		timer_.reset();  // safe: Timer copies its callback before running it
}

void CacheCore::detachAll()
{
	timer_.reset();
	for (EntryBase* entry : waiting_) {
		entry->expiry = 0;
		delete entry->value;  // nobody holds a waiting value
		entry->value = nullptr;
	}
	waiting_.clear();
	size_t held = 0;
	forEachEntry([&](EntryBase& e) { held += e.value != nullptr; });
	if (held)
		zt::logWarning({},
			"CacheBase: destructing cache that is not empty " + std::to_string(held) + " " + zt::backtraceString());
	// With cache_ null, a value's last release deletes it.
	forEachEntry([](EntryBase& e) {
		if (e.value) {
			e.value->cache_ = nullptr;
			e.value->entry_ = nullptr;
		}
	});
}
