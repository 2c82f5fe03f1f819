// Applying the settings record: the checks and the jobs a change queues.
#include "server/app/app_settings_holder.h"

#include "platform/courier/errors.h"
#include "platform/kitbag/user_files.h"
#include "server/app/app.h"
#include "server/app/data_directory_check.h"
#include "server/backup/store_swap.h"

std::string resolveDataDirectory(const std::string& name)
{
	std::string refusal;
	return resolveDataDirectory(name, refusal);
}

std::string resolveDataDirectory(const std::string& name, std::string& refusal)
{
	std::string dir = zt::lookupUserFile(name, refusal);
	// An import's own places beside a data directory are not data directories.
	if (isImportPlaceName(dir)) {
		refusal = "a name ending in \".import\" or \".replaced\" is kept for an import's places beside a data "
				  "directory";
		return {};
	}
	return dir;
}

std::string refusedNameText(const std::string& what, const std::string& name, const std::string& rule)
{
	return what + (name.empty() ? "" : " " + name) + ": " + rule;
}

zt::message AppSettingsHolder::apply(const zt::HolderRecord* oldRecord, const zt::HolderRecord& proposedRecord)
{
	const auto* old = static_cast<const SettingsStore*>(oldRecord);
	const auto& proposed = static_cast<const SettingsStore&>(proposedRecord);

	if (!proposed.currentJob.empty())
		return zt::failedMsg(proposed.currentJob);
	// Asking to enable a server that is enabled but not running (its enable
	// or its database failed) tries again at once.
	bool unchanged = old && old->enabled == proposed.enabled && old->dataDirectory == proposed.dataDirectory;
	if (unchanged && !(proposed.enabled && !app_.serverStarted()))
		return {};
	if (proposed.dataDirectory.empty())
		return zt::failedMsg("no data directory");
	std::string refusal;
	std::string dir = resolveDataDirectory(proposed.dataDirectory, refusal);
	if (dir.empty())
		return zt::failedMsg(refusedNameText(kBadDataDirectoryText, proposed.dataDirectory, refusal));
	// The write probe would make an empty directory where an import that
	// was killed during its swap has left the old store aside.
	if (!app_.serverExists())
		recoverInterruptedImport(dir);
	// A directory that cannot be used is refused before anything is queued,
	// so that a refused change leaves a running server running: tried as the
	// store will use it, a database opened there included.
	if (old && proposed.enabled) {
		std::string unusable = dataDirectoryRefusal(dir);
		if (!unusable.empty())
			return zt::failedMsg("data dir " + proposed.dataDirectory + " not usable: " + unusable);
	}

	if (app_.serverExists())
		app_.post("applying settings: disabling", [this] { app_.disable(); });
	if (!proposed.enabled)
		return {};
	app_.post("applying settings: enabling", [this] { app_.enable(); });
	return {};
}
