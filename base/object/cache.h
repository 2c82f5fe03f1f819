// Caches of shared values by key: a lookup returns the value for a key, making
// it on first use, and a value leaves the cache when nobody holds it any more,
// at once or after the cache's keep time. Common keeps the field filters that
// filtered views of the maps share in one of these.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>

#include "base/object/refobject.h"
#include "platform/courier/runner.h"

class CacheCore;

// A value that a cache can hold. Its count is its holders'; when it drops to
// zero the cache lets the value go (now or after the keep time), and a value
// no cache holds deletes itself.
class CachedValue : public RefObject {
public:
	void retain() override;
	void release() override;
	uint32_t holders() const { return holders_; }

private:
	friend class CacheCore;
	uint32_t holders_ = 0;
	CacheCore* cache_ = nullptr;  // the cache that holds it, or none
	void* entry_ = nullptr;       // its entry in that cache
};

// The key-independent part of a cache: holders, expiry and teardown.
class CacheCore : public RefObject {
public:
	explicit CacheCore(uint32_t keepSeconds) : keepSeconds_(keepSeconds) {}
	~CacheCore() override;
	uint32_t keepSeconds() const { return keepSeconds_; }
	size_t size() const { return entryCount(); }

protected:
	struct EntryBase {
		CachedValue* value = nullptr;
		uint32_t expiry = 0;  // seconds since 1970 when it leaves; 0 while held
		std::list<EntryBase*>::iterator waiting;
	};
	void adopt(EntryBase& entry, CachedValue* value);
	// Takes an entry out of the key index and frees it (the value with it).
	virtual void erase(EntryBase& entry) = 0;
	virtual size_t entryCount() const = 0;
	virtual void forEachEntry(const std::function<void(EntryBase&)>& fn) = 0;
	// Detaches every value still held (they live on with their holders).
	void detachAll();

private:
	friend class CachedValue;
	void held(EntryBase& entry);
	void scheduleExpiry(EntryBase& entry);
	void expire();

	uint32_t keepSeconds_;
	std::list<EntryBase*> waiting_;  // oldest first
	std::unique_ptr<zt::Timer> timer_;
};

template <class Key, class Value>
class Cache : public CacheCore {
public:
	using Factory = std::function<Value*(const Key&)>;
	Cache(uint32_t keepSeconds, Factory factory) : CacheCore(keepSeconds), factory_(std::move(factory)) {}
	~Cache() override { detachAll(); }

	// The value for key, made on first use (count 0: the caller retains what it keeps).
	Value* lookup(const Key& key)
	{
		auto it = entries_.find(key);
		if (it == entries_.end()) {
			it = entries_.emplace(key, Entry{}).first;
			adopt(it->second, factory_(key));
		}
		return static_cast<Value*>(it->second.value);
	}

protected:
	struct Entry : EntryBase {};
	void erase(EntryBase& entry) override
	{
		for (auto it = entries_.begin(); it != entries_.end(); ++it)
			if (&it->second == &entry) {
				delete it->second.value;
				entries_.erase(it);
				return;
			}
	}
	size_t entryCount() const override { return entries_.size(); }
	void forEachEntry(const std::function<void(EntryBase&)>& fn) override
	{
		for (auto& [key, entry] : entries_)
			fn(entry);
	}

private:
	Factory factory_;
	std::map<Key, Entry> entries_;
};
