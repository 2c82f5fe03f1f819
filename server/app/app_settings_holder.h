// The server's settings holder on [103, 100]: applying a change of the
// enabled flag or the data directory queues the jobs that disable and enable
// the server, and so does setting enabled while the server does not run;
// changes are refused while a job runs or waits.
#pragma once

#include "server/settings/settings_store.h"

class App;

class AppSettingsHolder : public SettingsHolder {
public:
	explicit AppSettingsHolder(App& app) : app_(app) {}

protected:
	// The settings commands (settings_commands.h); others: the platform's.
	zt::message cmdUnknown(const zt::message& request, uint32_t command) override;
	// old none: the first application at start-up (no write probe then).
	zt::message apply(const zt::HolderRecord* old, const zt::HolderRecord& proposed) override;

private:
	// Export, import or vacuum: "disabling before <what>" (when enabled),
	// the work, "enabling back after <what>" (when enabled).
	struct StoreCommand;
	zt::message queueStoreCommand(const zt::message& request, const StoreCommand& command);
	zt::message debug(const zt::message& request);

	App& app_;
};

constexpr const char* kBadDataDirectoryText = "bad data directory";

// The path of a user-given data directory name; "" when the name is refused
// (absolute, "..", outside the user-files area, or ending like an import's
// staging places: ".import", ".replaced"), and then the rule it broke in
// refusal.
std::string resolveDataDirectory(const std::string& name);
std::string resolveDataDirectory(const std::string& name, std::string& refusal);

// The answer's text to a name a user gave that is refused: what (the fixed
// text, "bad data directory"), the name when there is one, and the rule it
// broke: "bad import file /etc/x: an absolute path is not taken: ...".
std::string refusedNameText(const std::string& what, const std::string& name, const std::string& rule);
