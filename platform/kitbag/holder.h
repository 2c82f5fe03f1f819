// AHolder: a settings holder, a handler whose one record is kept in a file
// under a store path and served on the bus. Clients read the record (get
// values) and change it (set values); every change is offered to the holder's
// apply() first, and only an accepted record is taken, stored and published.
#pragma once

#include <memory>
#include <string>

#include "platform/courier/handler.h"

namespace zt {

// The record a holder keeps; subclasses add fields and their message form.
class HolderRecord {
public:
	virtual ~HolderRecord() = default;
	virtual std::string typeName() const { return "item"; }
	virtual void save(message&) const {}
	// Reads what a client may change; keys that are absent keep their value.
	virtual void load(const message&) {}
};

class AHolder : public Handler {
public:
	// storePath is a router path ("/zenta/store/wardex/settings"), looked up
	// below the platform root.
	explicit AHolder(std::string storePath);
	~AHolder() override;

	// Takes the stored record (or the defaults when none is stored or it cannot
	// be read) and applies it once, with no old record.
	virtual void init();

	HolderRecord& current() { return *record_; }
	const std::string& storePath() const { return storePath_; }
	// Publishes the current record to the subscribers; with store, writes it first.
	void changed(bool store);

	message cmdGet(const message& request) override;
	message cmdSet(const message& request) override;
	message getObject(uint32_t id) override;

protected:
	virtual std::unique_ptr<HolderRecord> newRecord() = 0;
	virtual void copyRecord(HolderRecord& to, const HolderRecord& from) = 0;
	// A proposed change; the reply (empty: accepted) goes to the client.
	virtual message onChange(const HolderRecord* old, const HolderRecord& proposed) { return apply(old, proposed); }
	virtual std::unique_ptr<HolderRecord> getDefaultCfg() { return newRecord(); }
	virtual message apply(const HolderRecord* old, const HolderRecord& proposed) = 0;

	// Writes the record to its file atomically; false on failure (logged).
	bool store();

private:
	std::unique_ptr<HolderRecord> copyOf(const HolderRecord& record);

	std::string storePath_;
	std::unique_ptr<HolderRecord> record_;
};

}  // namespace zt
