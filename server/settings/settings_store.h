// The server's settings record ("wardex settings") and the holder base that
// serves it: whether the server is enabled, where its data directory lies,
// and, read-only for clients, the state text, whether a job runs and the run id.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/kitbag/holder.h"

// Keys of the record on the bus; clients outside this program rely on them.
constexpr uint32_t SETTINGS_ENABLED = 1;   // bool
constexpr uint32_t SETTINGS_DATA_DIR = 2;  // string
constexpr uint32_t SETTINGS_STATE = 3;     // string
constexpr uint32_t SETTINGS_RUN_ID = 4;    // u32
// OBJ_DONE (0xfe000b, bool): true while no job runs or waits.

constexpr uint32_t HANDLER_SETTINGS = 100;
constexpr const char* kSettingsStorePath = "/zenta/store/wardex/settings";

class SettingsStore : public zt::HolderRecord {
public:
	std::string typeName() const override { return "wardex settings"; }
	// Keys 1, 2, 3, 4 and OBJ_DONE, in that order.
	void save(zt::message& m) const override;
	// Keys 1 and 2 only; absent keys keep their value.
	void load(const zt::message& m) override;

	bool enabled = false;
	std::string dataDirectory = "wardex";
	std::string currentJob;  // the job running or about to run; empty when idle
	std::string state = "stopped";
	uint32_t runId = 0;
};

// The holder of a SettingsStore; refuses every change (ERR_MISSING_ID, no text)
// until a subclass decides.
class SettingsHolder : public zt::AHolder {
public:
	SettingsHolder() : AHolder(kSettingsStorePath) {}
	SettingsStore& record() { return static_cast<SettingsStore&>(current()); }
	// Refuses a value of the wrong kind for the enabled flag or the data
	// directory (ERR_BAD_ARGUMENT naming it), which loading would skip and
	// answer as a success.
	zt::message cmdSet(const zt::message& request) override;

protected:
	std::unique_ptr<zt::HolderRecord> newRecord() override { return std::make_unique<SettingsStore>(); }
	void copyRecord(zt::HolderRecord& to, const zt::HolderRecord& from) override;
	zt::message apply(const zt::HolderRecord* old, const zt::HolderRecord& proposed) override;
};
