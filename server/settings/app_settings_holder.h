// The server's settings holder on [103, 100]: applying a change of the
// enabled flag or the data directory queues the jobs that disable and enable
// the server; changes are refused while a job runs or waits.
#pragma once

#include "server/settings/settings_store.h"

class App;

class AppSettingsHolder : public SettingsHolder {
public:
	explicit AppSettingsHolder(App& app) : app_(app) {}

protected:
	// old none: the first application at start-up (no write probe then).
	zt::message apply(const zt::HolderRecord* old, const zt::HolderRecord& proposed) override;

private:
	App& app_;
};

// The path of a user-given data directory name; "" when the name is refused
// (absolute, "..", outside the user-files area).
std::string resolveDataDirectory(const std::string& name);
